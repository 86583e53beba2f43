#include "core/text/kav_text.h"

#include "core/text/code_page.h"
#include "core/text/norlo_utils.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace kav {

namespace {

// Every caller counts ambiguous-width characters as wide: the flag is what
// IsDbcsCharset says of the Shift-JIS character set.
constexpr int kShiftJisCharset = 128;
constexpr int kMinPasswordLength = 8;

struct PasswordTexts {
    const char* empty;
    const char* tooShort;
    const char* confirmEmpty;
    const char* confirmDiffers;
};

constexpr PasswordTexts kIssuerTexts = {
    "発行者パスワードを入力してください。",
    "発行者パスワードは8文字以上を入力してください。",
    "発行者の確認パスワードを入力してください。",
    "発行者パスワードと確認のパスワードが一致しません。",
};

constexpr PasswordTexts kOwnerTexts = {
    "所有者パスワードを入力してください。",
    "所有者パスワードは8文字以上を入力してください。",
    "所有者の確認パスワードを入力してください。",
    "所有者パスワードと確認のパスワードが一致しません。",
};

bool Refuse(const char* text, QString& message)
{
    message = QString::fromUtf8(text);
    return false;
}

bool CheckPassword(QStringView password, const PasswordTexts& texts, QString& message)
{
    if (password.isEmpty()) {
        return Refuse(texts.empty, message);
    }
    const int length = CharLength(password);
    if (length < kMinPasswordLength) {
        return Refuse(texts.tooShort, message);
    }
    if (!HasNoFullWidthChar(password, length)) {
        return Refuse("全角文字は使用できません。", message);
    }
    return true;
}

bool CheckConfirmation(QStringView password, QStringView confirmation, const PasswordTexts& texts, QString& message)
{
    if (confirmation.isEmpty()) {
        return Refuse(texts.confirmEmpty, message);
    }
    if (confirmation != password) {
        return Refuse(texts.confirmDiffers, message);
    }
    return true;
}

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

CollatorPtr OpenUserCollator()
{
    // Without a locale set (C or POSIX) ICU reports "en_US_POSIX", whose
    // collation is code-unit order; take the language-neutral root instead.
    const char* locale = uloc_getDefault();
    if (QByteArrayView(locale).endsWith("_POSIX")) {
        locale = "";
    }
    UErrorCode status = U_ZERO_ERROR;
    CollatorPtr collator(ucol_open(locale, &status));
    return U_FAILURE(status) ? nullptr : std::move(collator);
}

}  // namespace

bool CheckIssuerPassword(QStringView password, QString& message)
{
    return CheckPassword(password, kIssuerTexts, message);
}

bool CheckOwnerPassword(QStringView password, QString& message)
{
    return CheckPassword(password, kOwnerTexts, message);
}

bool CheckIssuerConfirmPassword(QStringView password, QStringView confirmation, QString& message)
{
    return CheckConfirmation(password, confirmation, kIssuerTexts, message);
}

bool CheckOwnerConfirmPassword(QStringView password, QStringView confirmation, QString& message)
{
    return CheckConfirmation(password, confirmation, kOwnerTexts, message);
}

bool HasNoFullWidthChar(QStringView text, int count)
{
    const bool ambiguousIsWide = IsDbcsCharset(kShiftJisCharset);
    const Ucs4Array codePoints = StrToUcs4Array(text);
    const int available = static_cast<int>(codePoints.size()) - 1;
    for (int i = 0; i < std::min(count, available); ++i) {
        if (IsFullWidthCodePoint(codePoints[static_cast<std::size_t>(i)], ambiguousIsWide)) {
            return false;
        }
    }
    return true;
}

bool DateToYmdBuf(std::span<char> buffer, const QDate& date)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999) {
        return false;
    }
    return StrToAnsiBuf(kCodePageAnsi, buffer, date.toString(QStringLiteral("yyyyMMdd")));
}

bool YmdBufToDate(QDate& date, std::span<const char> buffer)
{
    const QString text = AnsiBufToStr(kCodePageAnsi, buffer);
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return false;
    }
    const QDate parsed(text.left(4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    if (!parsed.isValid()) {
        return false;
    }
    date = parsed;
    return true;
}

QString DigitToText2(QChar digit)
{
    if (digit >= u'1' && digit <= u'9') {
        return QStringLiteral("0") + digit;
    }
    return QStringLiteral("00");
}

bool StrToAnsiBuf(unsigned codePage, std::span<char> buffer, QStringView text)
{
    const std::optional<QByteArray> bytes = EncodeCodePage(text, codePage);
    if (!bytes || static_cast<std::size_t>(bytes->size()) + 1 > buffer.size()) {
        return false;
    }
    // Zero after the text, so that nothing of an earlier, longer value stays in the field.
    std::memcpy(buffer.data(), bytes->constData(), static_cast<std::size_t>(bytes->size()));
    std::fill(buffer.begin() + bytes->size(), buffer.end(), '\0');
    return true;
}

QString UnicodeCharMessage(const QString& fieldName)
{
    return QString::fromUtf8("%1にUnicode文字を使用することはできません。").arg(fieldName);
}

QString AnsiBufToStr(unsigned codePage, std::span<const char> buffer)
{
    const auto nul = std::find(buffer.begin(), buffer.end(), '\0');
    const auto length = static_cast<qsizetype>(nul - buffer.begin());
    return DecodeCodePage(QByteArrayView(buffer.data(), length), codePage).value_or(QString());
}

static const CollatorPtr& UserCollator()
{
    static const CollatorPtr collator = OpenUserCollator();
    return collator;
}

int CompareTextLocale(QStringView a, QStringView b)
{
    const CollatorPtr& collator = UserCollator();
    if (!collator) {
        const int order = a.compare(b);
        return (order > 0) - (order < 0);
    }
    const UCollationResult result =
        ucol_strcoll(collator.get(), reinterpret_cast<const UChar*>(a.utf16()), static_cast<int32_t>(a.size()),
                     reinterpret_cast<const UChar*>(b.utf16()), static_cast<int32_t>(b.size()));
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

QByteArray CollationKeyLocale(QStringView text)
{
    const CollatorPtr& collator = UserCollator();
    if (!collator) {
        return text.toUtf8();
    }
    const auto* units = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    QByteArray key(ucol_getSortKey(collator.get(), units, length, nullptr, 0), Qt::Uninitialized);
    ucol_getSortKey(collator.get(), units, length, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    return key;
}

}  // namespace kav
