#include "datashift/db_info_line.h"

#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "core/text/kav_text.h"
#include "core/text/name_chars.h"
#include "core/text/norlo_utils.h"
#include "datashift/file_head.h"

#include <QDate>

namespace kav::datashift {

namespace {

// A text as its field will hold it: its bytes in code page 932, converted
// once for the length check and the code-page check of the field.
class FieldText {
public:
    explicit FieldText(const QString& text) : m_text(text), m_bytes(EncodeCodePage(text, kCodePageAnsi)) {}
    // Limits are measured on these bytes. A text outside the code page is
    // measured by its display width so that a length check can still come
    // first; Fits() refuses it.
    int Bytes() const { return m_bytes ? int(m_bytes->size()) : DisplayWidth(m_text, true); }
    // Into a field of `size` bytes (its NUL included).
    bool Fits(int size) const { return m_bytes && m_bytes->size() < size; }

private:
    const QString& m_text;
    std::optional<QByteArray> m_bytes;
};

int FieldBytes(const QString& text)
{
    return FieldText(text).Bytes();
}

// The converter's refusal of a text outside code page 932.
QString UnicodeMessage(const QString& fieldName)
{
    return QStringLiteral("%1にUnicode文字が含まれているため登録できません。").arg(fieldName);
}

bool HasFullWidth(const QString& text)
{
    return !HasNoFullWidthChar(text, CharLength(text));
}

bool IsFlagText(const QString& text)
{
    return text == u"0" || text == u"1";
}

bool Fail(QString& message, const QString& text)
{
    message = text;
    return false;
}

QString StdMessage(const char16_t* format, int areaNo)
{
    return QString::fromUtf16(format).arg(areaNo);
}

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Positions 1-3 and 6 on "0"/"1", 4 a digit, 5 "0", "1" or "9".
bool IsExtensionFunctionText(const QString& text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const int position = i + 1;
        const bool ok = position == 4   ? (c >= u'0' && c <= u'9')
                        : position == 5 ? (c == u'0' || c == u'1' || c == u'9')
                                        : (c == u'0' || c == u'1');
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

bool DbInfoUser::HasAnyArea() const
{
    for (const auto& area : std)
        if (area.used)
            return true;
    for (const auto& area : ext)
        if (area.used)
            return true;
    return logon.used || userArea.used;
}

bool CheckDateText(const QString& text)
{
    if (text.size() != 8)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    const QByteArray bytes = text.toLatin1();
    QDate date;
    return YmdBufToDate(date, std::span<const char>(bytes.constData(), size_t(bytes.size())));
}

bool CheckSerialNo(const QString& item, const NameSet& serials, QString& serial, QString& message)
{
    if (!EncodeCodePage(item, kCodePageAnsi))
        return Fail(message, UnicodeMessage(QStringLiteral("シリアル番号")));
    // The card reports its serial number as 16 hexadecimal digits; nothing
    // else can ever match a card, and the number becomes part of file names.
    if (item.size() != 16 || !std::all_of(item.begin(), item.end(), IsHexDigit))
        return Fail(message, QStringLiteral("シリアル番号の桁数が不正です"));
    const QString upper = item.toUpper();
    if (serials.Contains(upper))
        return Fail(message, QStringLiteral("すでに同じシリアル番号が登録されています"));
    serial = upper;
    return true;
}

bool CheckKavUserName(const QString& item, const NameSet& userNames, QString& message)
{
    const FieldText field(item);
    if (item.isEmpty() || field.Bytes() > 20)
        return Fail(message, QStringLiteral("Kavユーザー名が入力されていないか桁数の上限を超えています"));
    if (!field.Fits(21))
        return Fail(message, UnicodeMessage(QStringLiteral("Kavユーザー名")));
    if (userNames.Contains(item))
        return Fail(message, QStringLiteral("すでに同じKavユーザー名が登録されています。"));
    if (HasRefusedNameChar(item))
        return Fail(message, RefusedNameCharMessage(QStringLiteral("Kavユーザー名")));
    return true;
}

bool CheckStdArea(int areaNo, const std::array<QString, 5>& items, AreaNameCatalog& areaNames,
                  const DbInfoUser& accepted, DbInfoStdArea& area, QString& message)
{
    const QString& name = items[0];
    const QString& subcode = items[1];
    const QString& operatorId = items[2];
    const QString& expiry = items[3];
    const QString& keys = items[4];
    area = DbInfoStdArea{};
    if (name.isEmpty())
        return true;

    if (const FieldText field(name); field.Bytes() >= 17)
        return Fail(message, StdMessage(u"標準エリア%1 エリア名称の桁数が上限を超えています", areaNo));
    else if (!field.Fits(17))
        return Fail(message, UnicodeMessage(QStringLiteral("標準エリアのエリア名称")));
    if (!subcode.isEmpty()) {
        if (HasFullWidth(subcode))
            return Fail(message, StdMessage(u"標準エリア%1 サブコードに使用できない文字が含まれています", areaNo));
        const FieldText field(subcode);
        if (field.Bytes() > 8)
            return Fail(message, StdMessage(u"標準エリア%1 サブコードが入力されていないか桁数が不正です", areaNo));
        if (!field.Fits(9))
            return Fail(message, UnicodeMessage(QStringLiteral("標準エリアのサブコード")));
    }

    auto entry = areaNames.Find(name);
    if (!entry) {
        if (areaNames.Count() >= kMaxAreaNameCount)
            return Fail(message, QStringLiteral("エリア名称をこれ以上追加できません。"));
        if (!areaNames.Add(name, subcode, message))
            return false;
        entry = areaNames.Find(name);
        if (!entry)
            return Fail(message, QStringLiteral("エリア名称の取得に失敗しました。"));
    }
    if (entry->subcode != subcode)
        return Fail(message, StdMessage(u"標準エリア%1 登録されているサブコードと一致しません", areaNo));
    const QString folded = FoldAsciiCase(name);
    for (const auto& other : accepted.std)
        if (other.used && FoldAsciiCase(other.name) == folded)
            return Fail(message, StdMessage(u"標準エリア%1 すでに同じエリア名称が設定されています", areaNo));

    if (HasFullWidth(operatorId))
        return Fail(message, StdMessage(u"標準エリア%1 オペレータＩＤに使用できない文字が含まれています", areaNo));
    if (const FieldText field(operatorId); operatorId.isEmpty() || field.Bytes() >= 9)
        return Fail(message, StdMessage(u"標準エリア%1 オペレータＩＤが入力されていないか桁数が不正です", areaNo));
    else if (!field.Fits(9))
        return Fail(message, UnicodeMessage(QStringLiteral("標準エリアのオペレータID")));
    if (!CheckDateText(expiry))
        return Fail(message, StdMessage(u"標準エリア%1 有効期限が入力されていないか不正な値です", areaNo));
    if (const FieldText field(keys); keys.isEmpty() || field.Bytes() != 9)
        return Fail(message, StdMessage(u"標準エリア%1 共有キーが入力されていないか桁数が不正です", areaNo));
    else if (!field.Fits(10))
        return Fail(message, UnicodeMessage(QStringLiteral("標準エリアの共有キー")));
    for (const QChar c : keys)
        if (c != u'0' && c != u'1')
            return Fail(message, StdMessage(u"標準エリア%1 共有キーの値が不正です", areaNo));

    area.used = true;
    area.name = name;
    area.subcode = subcode;
    area.areaNameId = entry->id;
    area.operatorId = operatorId;
    area.expiry = expiry;
    area.sharedKeys = keys;
    return true;
}

bool CheckLogonArea(const std::array<QString, 11>& items, bool logonFormat50, DbInfoLogon& logon, QString& message)
{
    logon = DbInfoLogon{};
    if (items[0].isEmpty())
        return true;

    struct TextField {
        int item;
        int maxBytes;
        const char16_t* tooLong;
        const char16_t* fieldName;
    };
    // Items 27 to 30 with their limits; the alias's own check follows them.
    static const TextField kLeading[] = {
        {0, 20, u"ログオンエリア ユーザー名の桁数が上限を超えています", u"ログオンエリアのユーザー名"},
        {1, 48, u"ログオンエリア フルネームの桁数が上限を超えています", u"ログオンエリアのフルネーム"},
        {2, 48, u"ログオンエリア コメントの桁数が上限を超えています", u"ログオンエリアのコメント"},
        {3, 16, u"ログオンエリア 別名の桁数が上限を超えています", u"ログオンエリアの別名"},
    };
    for (const auto& field : kLeading) {
        const FieldText text(items[size_t(field.item)]);
        if (text.Bytes() > field.maxBytes)
            return Fail(message, QString::fromUtf16(field.tooLong));
        if (!text.Fits(field.maxBytes + 1))
            return Fail(message, UnicodeMessage(QString::fromUtf16(field.fieldName)));
    }
    if (HasRefusedNameChar(items[3]))
        return Fail(message, RefusedNameCharMessage(QStringLiteral("別名")));
    if (!CheckDateText(items[4]))
        return Fail(message, QStringLiteral("ログオンエリア 有効期限が入力されていないか不正な値です"));

    const QString& extCode = items[5];
    if (HasFullWidth(extCode))
        return Fail(message, QStringLiteral("ログオンエリア ＰＷ拡張コードに使用できない文字が含まれています"));
    if (const FieldText field(extCode); field.Bytes() > 4)
        return Fail(message, QStringLiteral("ログオンエリア ＰＷ拡張コードの桁数が上限を超えています"));
    else if (!field.Fits(5))
        return Fail(message, UnicodeMessage(QStringLiteral("ログオンエリアのPW拡張コード")));

    const QString& domain = items[6];
    if (const FieldText field(domain); field.Bytes() > 15)
        return Fail(message, QStringLiteral("ログオンエリア ドメインの桁数が上限を超えています"));
    else if (!field.Fits(16))
        return Fail(message, UnicodeMessage(QStringLiteral("ログオンエリアのドメイン")));

    const QString& group = items[7];
    const qsizetype semicolon = group.indexOf(u';');
    const QString groupName = semicolon < 0 ? group : group.left(semicolon);
    const QString function = semicolon < 0 ? QString() : group.mid(semicolon + 1);
    if (!function.isEmpty() && !IsExtensionFunctionText(function))
        return Fail(message, QStringLiteral("ログオンエリア 拡張機能の値が不正です"));
    // The group field holds 32 bytes; with an extension function the logon
    // format bounds the whole text further.
    const int limit = function.isEmpty() ? 32 : (logonFormat50 ? 26 : 32);
    const FieldText groupField(group);
    const int used = function.isEmpty() ? groupField.Bytes() : 1 + FieldBytes(groupName) + FieldBytes(function);
    if (used > limit)
        return Fail(message, QStringLiteral("ログオンエリア グループと拡張機能の桁数が上限を超えています"));
    if (!groupField.Fits(33))
        return Fail(message, UnicodeMessage(QStringLiteral("ログオンエリアのグループ")));

    int flags = 0;
    for (int i = 0; i < 3; ++i) {
        const QString& flag = items[size_t(8 + i)];
        if (!IsFlagText(flag))
            return Fail(message, QStringLiteral("ログオンエリア フラグが入力されていないか不正な値です"));
        if (flag == u"1")
            flags |= 1 << i;
    }

    logon.used = true;
    logon.userName = items[0];
    logon.fullName = items[1];
    logon.comment = items[2];
    logon.alias = items[3];
    logon.expiry = items[4];
    logon.extCode = extCode;
    logon.domain = domain;
    logon.group = group;
    logon.flags = flags;
    return true;
}

bool CheckUserAreaFile(const QString& item, DbInfoFileArea& area, QString& message)
{
    area = DbInfoFileArea{};
    if (item.isEmpty() || item == u"0")
        return true;
    const bool withFile = item != u"1";
    // The stored path field holds 259 UTF-16 units and a NUL.
    if (withFile && item.size() > 259)
        return Fail(message, QStringLiteral("ユーザーエリア ファイル名の桁数が上限を超えています"));
    area.used = true;
    area.path = withFile ? item : QString();
    return true;
}

bool CheckExtAreaFile(int areaNo, const QString& item, DbInfoFileArea& area, QString& message)
{
    area = DbInfoFileArea{};
    if (item.isEmpty())
        return true;
    const QString prefix = QStringLiteral("拡張エリア%1 ").arg(areaNo);
    // The stored file-name field holds 260 UTF-16 units and a NUL.
    if (item.size() > 260)
        return Fail(message, StdMessage(u"拡張エリア%1 ファイル名の桁数が上限を超えています", areaNo));
    QString areaName;
    QByteArray head;
    const FileHead read = ReadFileHead(item, kExtFileMinSize, head);
    if (read == FileHead::Failed)
        return Fail(message, prefix + QStringLiteral("ファイルの読み込みに失敗しました。"));
    if (read == FileHead::Read && head.size() == kExtFileMinSize) {
        QByteArray nameBytes = head.left(16);
        if (const qsizetype nul = nameBytes.indexOf('\0'); nul >= 0)
            nameBytes.truncate(nul);
        const auto decoded = DecodeCodePage(nameBytes, kCodePageAnsi);
        if (!decoded)
            return Fail(message, prefix + UnicodeMessage(QStringLiteral("拡張エリアのエリア名称")));
        areaName = TrimCsvItem(*decoded);
    }
    area.used = true;
    area.path = item;
    area.areaName = areaName;
    return true;
}

bool ParseDbInfoLine(QStringView line, DbInfoContext& context, DbInfoUser& user, QString& message)
{
    user = DbInfoUser{};
    const QStringList raw = SplitCsvLine(line);
    if (raw.size() != kDbInfoItemCount)
        return Fail(message, QStringLiteral("項目数が正しくありません"));
    QStringList items;
    items.reserve(raw.size());
    for (const QString& item : raw) items.push_back(TrimCsvItem(item));

    if (!items[0].isEmpty() && !CheckSerialNo(items[0], context.serials, user.serial, message))
        return false;
    if (!CheckKavUserName(items[1], context.userNames, message))
        return false;
    user.userName = items[1];

    for (int n = 0; n < kStdAreaCount; ++n) {
        const int first = 2 + 5 * n;
        const std::array<QString, 5> areaItems{items[first], items[first + 1], items[first + 2], items[first + 3],
                                               items[first + 4]};
        DbInfoStdArea area;
        if (!CheckStdArea(n + 1, areaItems, context.areaNames, user, area, message))
            return false;
        user.std[size_t(n)] = area;
    }

    std::array<QString, 11> logonItems;
    for (int i = 0; i < 11; ++i) logonItems[size_t(i)] = items[27 + i];
    if (!CheckLogonArea(logonItems, context.logonFormat50, user.logon, message))
        return false;
    if (!CheckUserAreaFile(items[38], user.userArea, message))
        return false;
    for (int n = 0; n < kExtAreaCount; ++n)
        if (!CheckExtAreaFile(n + 1, items[39 + n], user.ext[size_t(n)], message))
            return false;
    return true;
}

}  // namespace kav::datashift
