#include "remote/remote_settings.h"

#include <algorithm>
#include <cstring>

#include "core/state/kav_records.h"
#include "core/text/blank_text.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "remote/remote_check_key.h"

namespace kav {
namespace {

QString SpacesOnlyText(const char* field)
{
    return QStringLiteral("%1にスペースのみの文字列を使用することはできません。").arg(QString::fromUtf8(field));
}

QString TooLongText(const char* field)
{
    return QStringLiteral("%1の桁数が上限を超えています。").arg(QString::fromUtf8(field));
}

QString CodeText(const char* format, int32_t status)
{
    return QString::fromUtf8(format).arg(uint32_t(status) & 0xFFFFu, 4, 16, QChar(u'0'));
}

bool AnyNonZero(const uint8_t* field, int size)
{
    return std::any_of(field, field + size, [](uint8_t b) { return b != 0; });
}

// The block enciphered whole into the field (its last byte stays zero).
int32_t StoreBlock(const QString& text, int blockSize, uint8_t* field)
{
    QByteArray plain(blockSize, '\0');
    const QByteArray utf8 = text.toUtf8();
    std::memcpy(plain.data(), utf8.constData(), std::size_t(std::min<qsizetype>(utf8.size(), blockSize)));
    QByteArray out;
    const int32_t rc = Key8Encipher(RemoteCheckKey(), plain, out);
    plain.fill('\0');
    std::memset(field, 0, std::size_t(blockSize) + 1);
    std::memcpy(field, out.constData(), std::size_t(blockSize));
    return rc;
}

int32_t ReadBlock(const uint8_t* field, int blockSize, QString& text)
{
    QByteArray plain;
    const int32_t rc =
        Key8Decipher(RemoteCheckKey(), QByteArray(reinterpret_cast<const char*>(field), blockSize), plain);
    if (rc == 0) {
        const qsizetype nul = plain.indexOf('\0');
        text = QString::fromUtf8(nul < 0 ? plain : plain.left(nul));
    }
    plain.fill('\0');
    return rc;
}

}  // namespace

RemoteSettingsCheck CheckRemoteSettings(const RemoteSettingsInput& input)
{
    using F = RemoteSettingsField;
    const auto refuse = [](const QString& message, F focus) { return RemoteSettingsCheck{false, message, focus}; };
    if (input.path.isEmpty()) {
        return refuse(QStringLiteral("確認先フォルダのアドレスを入力してください。"), F::Path);
    }
    if (IsSpacesOnly(input.path)) {
        return refuse(SpacesOnlyText("サーバー"), F::Path);
    }
    const std::optional<QByteArray> path = EncodeCodePage(input.path, kCodePageAnsi);
    if (!path) {
        return refuse(UnicodeCharMessage(QStringLiteral("確認先フォルダ")), F::Path);
    }
    if (path->size() > kRemotePathBytes) {
        return refuse(TooLongText("確認先フォルダ"), F::Path);
    }
    if (input.local) {
        return {};
    }
    if (input.user.isEmpty()) {
        return refuse(QStringLiteral("ユーザー名を入力してください。"), F::User);
    }
    if (IsSpacesOnly(input.user)) {
        return refuse(SpacesOnlyText("ユーザー名"), F::User);
    }
    if (input.user.toUtf8().size() > kRemoteUserBlock) {
        return refuse(TooLongText("ユーザー名"), F::User);
    }
    if (input.password.isEmpty()) {
        return refuse(QStringLiteral("パスワードを入力してください。"), F::Password);
    }
    if (input.password.toUtf8().size() > kRemotePasswordBlock) {
        return refuse(TooLongText("パスワード"), F::Password);
    }
    return {};
}

QStringList StoreRemoteSettings(const RemoteSettingsInput& input, TKavSettingsBlock& block)
{
    QStringList errors;
    block.remoteCheckMode = input.local ? kRemoteModeLocal : kRemoteModeShare;
    std::memset(block.remoteCheckPath, 0, sizeof block.remoteCheckPath);
    (void)StrToAnsiBuf(kCodePageAnsi, block.remoteCheckPath, input.path);
    if (input.local) {
        return errors;
    }
    if (const int32_t rc = StoreBlock(input.user, kRemoteUserBlock, block.remoteCheckUser); rc != 0) {
        errors << CodeText("ユーザー名の暗号化中にエラーが発生しました。\r\nエラーコード：[%1]", rc);
    }
    if (const int32_t rc = StoreBlock(input.password, kRemotePasswordBlock, block.remoteCheckPassword); rc != 0) {
        errors << CodeText("パスワードの暗号化中にエラーが発生しました。\r\nエラーコード：[%1]", rc);
    }
    return errors;
}

QString RemoteCheckPath(const TKavSettingsBlock& block)
{
    return AnsiBufToStr(kCodePageAnsi, block.remoteCheckPath);
}

void RemoteCredentials::Clear()
{
    user.fill(QChar(0));
    password.fill(QChar(0));
    user.clear();
    password.clear();
}

RemoteCredentials DecipherRemoteCredentials(const TKavSettingsBlock& block, QStringList& errors)
{
    RemoteCredentials credentials;
    if (block.remoteCheckMode != kRemoteModeShare || !AnyNonZero(block.remoteCheckUser, kRemoteUserBlock) ||
        !AnyNonZero(block.remoteCheckPassword, kRemotePasswordBlock)) {
        return credentials;
    }
    if (const int32_t rc = ReadBlock(block.remoteCheckUser, kRemoteUserBlock, credentials.user); rc != 0) {
        errors << CodeText("ユーザー名の復号中にエラーが発生しました。\r\nエラーコード：[%1]", rc);
        return credentials;
    }
    if (const int32_t rc = ReadBlock(block.remoteCheckPassword, kRemotePasswordBlock, credentials.password); rc != 0) {
        errors << CodeText("パスワードの復号中にエラーが発生しました。\r\nエラーコード：[%1]", rc);
    }
    return credentials;
}

}  // namespace kav
