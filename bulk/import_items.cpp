/*
 * Checks the items of one CSV line and puts them into the global current-user records, from which
 * the user can then be written. MakeImportContext prepares what a whole run shares,
 * BeginImportLine empties the globals for a line, the SetImport functions fill them, and
 * AcceptImportUser notes the name and serial number for later duplicate checks. A setter stops at
 * its first bad item, puts the text for the user in sErr and returns false; an area whose leading
 * item is empty is left unused and counts as success. New area names go to the database during the
 * checks, so a refused line needs a batch rollback.
 */
#include "bulk/import_items.h"

#include "core/db/kav_db_area_names.h"
#include "core/db/kav_db_connection.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "core/text/kav_text.h"
#include "core/text/name_chars.h"
#include "core/text/norlo_utils.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"

#include <QDir>
#include <algorithm>
#include <QFileInfo>
#include <cstring>

namespace kav {

namespace {

// The result is false in all cases, so a check can end with "return Fail(...)" or "condition ||
// Fail(...)".
bool Fail(QString& sErr, const QString& text)
{
    sErr = text;
    return false;
}

// The format is UTF-8 with a %1 where the area number goes.
QString Numbered(const char* format, int n)
{
    return QString::fromUtf8(format).arg(n);
}

bool InCodePage(const QString& text)
{
    return EncodeCodePage(text, kCodePageAnsi).has_value();
}

// The helper answers the opposite question, hence the negation.
bool HasFullWidth(const QString& text)
{
    return !HasNoFullWidthChar(text, CharLength(text));
}

// An empty item is no flag, so a missing value is refused like a wrong one.
bool IsFlag(const QString& text)
{
    return text == u"0" || text == u"1";
}

// Compares ASCII ranges, because QChar's own letter and digit tests would also accept full-width
// and other non-ASCII characters.
bool IsAsciiLetterOrDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The characters after the leading ";": 0/1, except that the fourth may be
// any letter or digit and the fifth also "9".
bool IsExtensionText(QStringView text)
{
    // Positions count from 0: "010A9" passes, with A at position 3 and 9 at position 4, while "9"
    // fails at position 0. An empty text passes.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool ok = i == 3 ? IsAsciiLetterOrDigit(c) : (c == u'0' || c == u'1' || (i == 4 && c == u'9'));
        if (!ok)
            return false;
    }
    return true;
}

// These two codes relax the checks of the user name and of an empty Windows password.
bool RemoteListCode(int16_t code)
{
    return code == cmd::kRemoteCsvIssue || code == cmd::kContinuousUpdate;
}

// Marks area (0..8) as issued by this line and gives its slot.
void UseArea(int area)
{
    // The task code and the slot's state are set together, before the row filler for the same area
    // is called.
    gAreaTaskCodes[size_t(area)] = kTaskIssue;
    TKavAreaSlot& slot = gUserRow.areas[area];
    GetAreaUpdateStatus(kTaskIssue, slot.update, slot.status, slot.auto_);
}

// The catalogue entry of a name, added to the database and the catalogue when
// it is new.
bool FindOrAddAreaName(ImportContext& context, const QString& name, const QString& subcode, int32_t& id,
                       QString& registered, QString& sErr)
{
    // A positive index means the name is known; id and registered then come from its entry, and
    // the caller compares the subcode.
    int index = 0;
    FindAreaName(name, id, registered, index);
    if (index > 0)
        return true;
    // Tested after the lookup, so a full catalogue still accepts names it already holds.
    if (gAreaNameList.Count() >= kMaxImportAreaNames)
        return Fail(sErr, QStringLiteral("エリア名称をこれ以上追加できません。"));
    // A subcode may belong to one name only. An empty one is not tested, so several names can go
    // without.
    if (!subcode.isEmpty() && context.subcodes.Contains(subcode)) {
        GetDBResultText(kDbSubcodeInUse, QString(), dbmsg::kSubcodeInUse.arg(subcode), sErr);
        return false;
    }
    QString message;
    // The database comes first because it supplies the id; the list in memory and the subcode set
    // change only when it succeeds.
    const int rc = AddAreaNameRow(name, subcode, id, message);
    if (rc != kDbOk) {
        GetDBResultText(rc, QString(), message, sErr);
        return false;
    }
    TKavAreaNameRow row{};
    row.areaname_auto = id;
    (void)StrToAnsiBuf(kCodePageAnsi, row.areaname, name);
    (void)StrToAnsiBuf(kCodePageAnsi, row.subcode, subcode);
    (void)gAreaNameList.Add(row);
    if (!subcode.isEmpty())
        context.subcodes.Add(subcode);
    // The name belongs to the line being checked: a line that is rolled back
    // takes it out of the database, and so out of memory.
    AtBatchRollback([&context, subcode] {
        // Runs later, on rollback. The context is held by reference and must outlive the batch;
        // the subcode is a copy.
        if (!subcode.isEmpty())
            context.subcodes.Remove(subcode);
        QString ignored;
        (void)LoadAreaNameList(ignored);
    });
    // For a new name the line's own subcode is the registered one, so the caller's comparison
    // holds.
    registered = subcode;
    return true;
}

}  // namespace

// Counts bytes in the ANSI code page, so a double-byte character takes two units and a limit of 20
// holds ten of them. Text that cannot be encoded falls back to its display width; callers that
// need encodable text must test that separately.
int FieldUnits(const QString& text)
{
    if (const auto bytes = EncodeCodePage(text, kCodePageAnsi))
        return int(bytes->size());
    return DisplayWidth(text, true);
}

// Accepts exactly eight ASCII digits that YmdBufToDate can read. The date may be null and is
// written only on success.
bool IsYmdDateText(const QString& text, QDate* date)
{
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    // Kept in a variable because the span below points into it.
    const QByteArray bytes = text.toLatin1();
    QDate read;
    if (!YmdBufToDate(read, std::span<const char>(bytes.constData(), size_t(bytes.size()))))
        return false;
    if (date)
        *date = read;
    return true;
}

// An empty path stays empty and so still means no file. With the base folder /data/in,
// "../ext/a.bin" becomes /data/ext/a.bin.
QString ResolveImportPath(const QString& baseFolder, const QString& path)
{
    if (path.isEmpty() || QFileInfo(path).isAbsolute() || baseFolder.isEmpty())
        return path;
    return QDir::cleanPath(QDir(baseFolder).absoluteFilePath(path));
}

// The area catalogue and the database version must be loaded before this call, since both are read
// here. The date is taken once, so a run over midnight judges all its lines by the same day. The
// sets of user names and serial numbers are not filled here.
ImportContext MakeImportContext(int16_t code, const QString& csvPath)
{
    ImportContext context;
    context.code = code;
    context.today = CurrentDate();
    // This choice later decides the limits for the Windows password (20 or 14) and for the group
    // text (26 or 32).
    context.logonFormat50 = std::strcmp(gDBVersion.version_data.logonFormat, "50") == 0;
    context.baseFolder = csvPath.isEmpty() ? QString() : QFileInfo(csvPath).absolutePath();
    for (int i = 0; i < gAreaNameList.Count(); ++i) {
        const QString subcode = AnsiField(gAreaNameList.Row(i).subcode);
        if (!subcode.isEmpty())
            context.subcodes.Add(subcode);
    }
    return context;
}

// Must run before the setters of a line: they leave the globals of an unused area alone, so values
// of the previous line would otherwise end up in this user.
void BeginImportLine(ImportContext& context)
{
    ClearCurrentUserRecords();
    gUserRowSaved = TKavUserRow{};
    gAreaTaskCodes.fill(kTaskNothing);
    gWinPassAuto = false;
    gOwnerPwForce = false;
    gOwnerPwForceNext = false;
    for (auto& buffer : gExtFileBuffers) buffer.fill(0);
    context.lineStdNames.fill(QString());
}

// Remote lists skip the code page and duplicate tests, so a name already in the set is accepted
// there. The serial number stays empty until SetImportSerial.
bool SetImportUserBase(ImportContext& context, const QString& userName, QString& sErr)
{
    const QString name = TrimCsvItem(userName);
    const bool remote = RemoteListCode(context.code);
    if (name.isEmpty() || FieldUnits(name) > 20)
        return Fail(sErr, QStringLiteral("Kavユーザー名が入力されていないか桁数の上限を超えています。"));
    if (!remote) {
        if (!InCodePage(name))
            return Fail(sErr, UnicodeCharMessage(QStringLiteral("Kavユーザー名")));
        // The set grows through AcceptImportUser, so this also catches a name repeated within the
        // file.
        if (context.userNames.Contains(name))
            return Fail(sErr, QStringLiteral("既に同じKavユーザー名が登録されています。"));
    }
    if (HasRefusedNameChar(name))
        return Fail(sErr, RefusedNameCharMessage(QStringLiteral("Kavユーザー名")));
    QString message;
    return SetUserRowForOp(name, QString(), message) || Fail(sErr, message);
}

bool SetImportSerial(ImportContext& context, const QString& serial, QString& sErr)
{
    const QString text = TrimCsvItem(serial);
    const auto bytes = EncodeCodePage(text, kCodePageAnsi);
    if (!bytes)
        return Fail(sErr, UnicodeCharMessage(QStringLiteral("シリアル番号")));
    // A NUL would cut the number where it is stored.
    if (bytes->size() != 16 || bytes->contains('\0'))
        return Fail(sErr, QStringLiteral("シリアル番号の桁数が不正です。"));
    // Only a merge refuses a serial number that is already known.
    if (context.code == cmd::kUserMerge && context.serials.Contains(text))
        return Fail(sErr, QStringLiteral("既に同じシリアル番号が登録されています。"));
    // The number is held in the row and in its user data; both copies must agree.
    SetAnsiField(gUserRow.serialno, text);
    SetAnsiField(gUserRow.user_data.serialno, text);
    return true;
}

// The items are name, subcode, operator ID, expiry, shared keys and the personal key flag. With an
// empty name the other five are ignored.
bool SetImportStd(ImportContext& context, int areaNo, const QStringList& items, QString& sErr)
{
    if (areaNo < 1 || areaNo > kStdAreaCount || items.size() != kImportStdItemCount)
        return Fail(sErr, QStringLiteral("項目数が正しくありません。"));
    const QString name = TrimCsvItem(items[0]);
    if (name.isEmpty())
        return true;
    const QString subcode = TrimCsvItem(items[1]);
    const QString operatorId = TrimCsvItem(items[2]);
    const QString expiry = TrimCsvItem(items[3]);
    const QString keys = TrimCsvItem(items[4]);
    const QString personal = TrimCsvItem(items[5]);

    if (FieldUnits(name) > 16)
        return Fail(sErr, Numbered("標準エリア%1 エリア名称の桁数が上限を超えています。", areaNo));
    if (!InCodePage(name))
        return Fail(sErr, UnicodeCharMessage(QStringLiteral("標準エリアのエリア名称")));
    if (HasFullWidth(subcode))
        return Fail(sErr, Numbered("標準エリア%1 サブコードに使用できない文字が含まれています。", areaNo));
    // An empty subcode passes here, but it must then match what is registered for the name.
    if (CharLength(subcode) > 8)
        return Fail(sErr, Numbered("標準エリア%1 サブコードが設定されていないか桁数が不正です。", areaNo));
    if (!InCodePage(subcode))
        return Fail(sErr, UnicodeCharMessage(QStringLiteral("標準エリアのサブコード")));

    int32_t nameId = 0;
    QString registered;
    // This can add a row to the database although a later check may still refuse the line; the
    // rollback then removes it.
    if (!FindOrAddAreaName(context, name, subcode, nameId, registered, sErr))
        return false;
    // A name registered with subcode S1 is refused when the line gives S2 or none.
    if (registered != subcode)
        return Fail(sErr, Numbered("標準エリア%1 登録されているサブコードと一致しません。", areaNo));
    // Looks only at lower area numbers, so the areas must be set in ascending order: area 3 is
    // compared with areas 1 and 2. Names that differ only in Latin case count as equal.
    for (int i = 0; i < areaNo - 1; ++i)
        if (EqualsFoldingLatinCase(context.lineStdNames[size_t(i)], name))
            return Fail(sErr, Numbered("標準エリア%1 既に同じエリア名称が設定されています。", areaNo));

    const int idLength = CharLength(operatorId);
    if (idLength < 1 || idLength > 8)
        return Fail(sErr, Numbered("標準エリア%1 オペレータＩＤが入力されていないか桁数が不正です。", areaNo));
    if (HasFullWidth(operatorId))
        return Fail(sErr, Numbered("標準エリア%1 オペレータＩＤに使用できない文字が含まれています。", areaNo));
    if (!InCodePage(operatorId))
        return Fail(sErr, UnicodeCharMessage(QStringLiteral("標準エリアのオペレータID")));
    // Only an import refuses past dates. If today is 2026-01-01, 20260101 passes and 20251231 does
    // not.
    QDate expiryDate;
    if (!IsYmdDateText(expiry, &expiryDate) || (context.code == cmd::kUserImport && expiryDate < context.today))
        return Fail(sErr, Numbered("標準エリア%1 有効期限が入力されていないか不正な値です。", areaNo));
    if (CharLength(keys) != 9)
        return Fail(sErr, Numbered("標準エリア%1 共有キーが入力されていないか桁数が不正です。", areaNo));
    if (!InCodePage(keys))
        return Fail(sErr, UnicodeCharMessage(QStringLiteral("標準エリアの共有キー")));
    if (!std::all_of(keys.begin(), keys.end(), [](QChar c) { return c == u'0' || c == u'1'; }))
        return Fail(sErr, Numbered("標準エリア%1 共有キーの値が不正です。", areaNo));
    if (!IsFlag(personal))
        return Fail(sErr, Numbered("標準エリア%1 個人キー生成の有無が入力されていないか不正な値です。", areaNo));
    // At least one key must result: "000000000" is refused with the flag 0 and accepted with 1.
    if (personal == u"0" && !keys.contains(u'1'))
        return Fail(sErr, Numbered("標準エリア%1 ", areaNo) + QStringLiteral("一つ以上のキーを選択してください。"));

    // Recorded once the checks have passed, for the comparison made by the areas that follow.
    context.lineStdNames[size_t(areaNo - 1)] = name;
    UseArea(areaNo - 1);
    QString message;
    SetStdAreaRow(kTaskIssue, true, areaNo, nameId, name, subcode, operatorId, expiry, keys, personal == u"1",
                  message);
    return message.isEmpty() || Fail(sErr, message);
}

// The items are user name, full name, comment, alias, expiry, extension code, domain, group,
// functions, three flags, password generation, password and forced password change. An empty user
// name leaves the area unused.
bool SetImportLogon(ImportContext& context, const QStringList& items, QString& sErr)
{
    if (items.size() != kImportLogonItemCount)
        return Fail(sErr, QStringLiteral("項目数が正しくありません。"));
    QStringList item;
    for (const QString& text : items) item << TrimCsvItem(text);
    const QString& userName = item[0];
    if (userName.isEmpty())
        return true;

    struct TextRule {
        int index;
        int maxUnits;
        const char* tooLong;
        const char* field;
    };
    static const TextRule kTexts[] = {
        {0, 20, "ログオンエリア ユーザー名の桁数が上限を超えています。", "ログオンエリアのユーザー名"},
        {1, 48, "ログオンエリア フルネームの桁数が上限を超えています。", "ログオンエリアのフルネーム"},
        {2, 48, "ログオンエリア コメントの桁数が上限を超えています。", "ログオンエリアのコメント"},
        {3, 16, "ログオンエリア 別名の桁数が上限を超えています。", "ログオンエリアの別名"},
    };
    // The length is tested before the code page, so a text that is both too long and not encodable
    // is reported as too long.
    for (const TextRule& rule : kTexts) {
        const QString& text = item[rule.index];
        if (FieldUnits(text) > rule.maxUnits)
            return Fail(sErr, QString::fromUtf8(rule.tooLong));
        if (!InCodePage(text))
            return Fail(sErr, UnicodeCharMessage(QString::fromUtf8(rule.field)));
    }
    const QString& alias = item[3];
    if (HasRefusedNameChar(alias))
        return Fail(sErr, RefusedNameCharMessage(QStringLiteral("別名")));
    QString expiry = item[4];
    QDate expiryDate;
    if (!IsYmdDateText(expiry, &expiryDate) || (context.code == cmd::kUserImport && expiryDate < context.today))
        return Fail(sErr, QStringLiteral("ログオンエリア 有効期限が入力されていないか不正な値です。"));
    const QString& extCode = item[5];
    if (HasFullWidth(extCode))
        return Fail(sErr, QStringLiteral("ログオンエリア ＰＷ拡張コードに使用できない文字が含まれています。"));
    if (CharLength(extCode) > 4)
        return Fail(sErr, QStringLiteral("ログオンエリア ＰＷ拡張コードの桁数が上限を超えています。"));
    if (!InCodePage(extCode))
        return Fail(sErr, UnicodeCharMessage(QStringLiteral("ログオンエリアのPW拡張コード")));
    const QString& domain = item[6];
    if (FieldUnits(domain) > 15)
        return Fail(sErr, QStringLiteral("ログオンエリア ドメインの桁数が上限を超えています。"));
    if (!InCodePage(domain))
        return Fail(sErr, UnicodeCharMessage(QStringLiteral("ログオンエリアのドメイン")));
    const QString& group = item[7];
    // The semicolon divides group and functions in the joined text below; one inside the group
    // would move that border.
    if (group.contains(u';'))
        return Fail(sErr, QStringLiteral("ログオンエリア グループに“;”を設定することはできません。"));
    const QString& function = item[8];
    // The semicolon is required even without functions: ";" alone passes, an empty item does not.
    if (!function.startsWith(u';'))
        return Fail(sErr, QStringLiteral("拡張機能の先頭に“;”（セミコロン）を入力してください。"));
    // A view into function, which stays unchanged until the joined text is built.
    const QStringView functionText = QStringView(function).mid(1);
    if (functionText.contains(u';'))
        return Fail(sErr, QStringLiteral("ログオンエリア 拡張機能はファイルからインポートする場合の先頭1文字を除いて“;”を設定"
                                         "することはできません。"));
    if (!IsExtensionText(functionText))
        return Fail(sErr, QStringLiteral("ログオンエリア 拡張機能の値が不正です。"));
    static const char* const kFlagMessages[] = {
        "ログオンエリア “認証キーが抜かれた時にPC操作をロックする”設定が入力されていないか不正な値です。",
        "ログオンエリア “他のユーザーがロックしたPCを強制ログオフする”設定が入力されていないか不正な値です。",
        "ログオンエリア “リムーバブルメディア等の利用を許可する”設定が入力されていないか不正な値です。",
    };
    // Item 9 + i sets bit i, so the flags 1, 0, 1 give 1 + 4 = 5.
    int32_t flags = 0;
    for (int i = 0; i < 3; ++i) {
        if (!IsFlag(item[9 + i]))
            return Fail(sErr, QString::fromUtf8(kFlagMessages[i]));
        if (item[9 + i] == u"1")
            flags |= 1 << i;
    }
    const QString& generation = item[12];
    if (!IsFlag(generation))
        return Fail(sErr, QStringLiteral("ログオンエリア Windowsパスワードの生成方法が入力されていないか不正な値です。"));
    const QString& password = items[13];  // taken as written
    // 0 means the password is generated, so a given one contradicts it; 1 means it comes from the
    // line.
    if (generation == u"0") {
        if (!password.isEmpty())
            return Fail(sErr, QStringLiteral("Windowsパスワードを自動生成する設定でパスワードの値を指定することはできません。"));
    } else {
        // A remote list may leave the password empty when the stored one is kept. BeginImportLine
        // does not reset gWinPassNoUpdate, so it must be right before this call.
        const bool keepsStored = RemoteListCode(context.code) && gWinPassNoUpdate;
        if (HasFullWidth(password))
            return Fail(sErr, QStringLiteral("ログオンエリア Windowsパスワードに使用できない文字が含まれています。"));
        if (password.isEmpty() && !keepsStored)
            return Fail(sErr, QStringLiteral("ログオンエリア Windowsパスワードが設定されていません。"));
        if (CharLength(password) > (context.logonFormat50 ? 20 : 14))
            return Fail(sErr, QStringLiteral("ログオンエリア Windowsパスワードの桁数が上限を超えています。"));
        if (!InCodePage(password))
            return Fail(sErr, UnicodeCharMessage(QStringLiteral("ログオンエリアのWindowsパスワード")));
    }
    const QString& forced = item[14];
    if (forced != u"0" && forced != u"1" && forced != u"2")
        return Fail(sErr, QStringLiteral("ログオンエリア 認証キーパスワード強制変更設定が入力されていないか不正な値です。"));
    // Group "Users" and functions ";010" give "Users;010", which is 9 units; the semicolon counts
    // towards the limit.
    const QString groupText = group + u';' + functionText.toString();
    if (FieldUnits(groupText) > (context.logonFormat50 ? 26 : 32))
        return Fail(sErr, QStringLiteral("ログオンエリア グループと拡張機能の桁数が上限を超えています。"));
    if (!InCodePage(groupText))
        return Fail(sErr, UnicodeCharMessage(QStringLiteral("ログオンエリアのグループ")));

    // Set after the checks, so a refused line does not change them. Forced change 1 sets the first
    // force flag, 2 sets both.
    gWinPassAuto = generation == u"0";
    gOwnerPwForce = forced != u"0";
    gOwnerPwForceNext = forced == u"2";
    UseArea(kAreaLogon);
    QString message;
    SetLogonAreaRow(kTaskIssue, true, userName, alias, gWinPassAuto ? QString() : password, item[1], item[2], domain,
                    groupText, expiry, extCode, flags, message);
    return message.isEmpty() || Fail(sErr, message);
}

// Empty or 0 leaves the area unused, 1 uses it without a file, and other text is taken as a file
// path.
bool SetImportUArea(ImportContext& context, const QString& item, QString& sErr)
{
    const QString text = TrimCsvItem(item);
    if (text.isEmpty() || text == u"0")
        return true;
    const bool withFile = text != u"1";
    // The limit applies to the path as written, before the base folder is put in front.
    if (withFile && text.size() > 260)
        return Fail(sErr, QStringLiteral("ユーザーエリア ファイル名の桁数が上限を超えています。"));
    QString message;
    UseArea(kAreaUArea);
    SetUserAreaRow(kTaskIssue, true, withFile ? ResolveImportPath(context.baseFolder, text) : QString(), message);
    return message.isEmpty() || Fail(sErr, message);
}

bool SetImportExt(ImportContext& context, int areaNo, const QString& item, QString& sErr)
{
    if (areaNo < 1 || areaNo > kExtAreaCount)
        return Fail(sErr, QStringLiteral("項目数が正しくありません。"));
    const QString text = TrimCsvItem(item);
    if (text.isEmpty())
        return true;
    if (text.size() > 260)
        return Fail(sErr, Numbered("拡張エリア%1 ファイル名の桁数が上限を超えています。", areaNo));
    QString areaName;
    QString message;
    // Area numbers start at 1, so extension area 1 falls on kAreaExt1 itself.
    UseArea(kAreaExt1 + areaNo - 1);
    SetExtAreaRow(kTaskIssue, true, areaNo, ResolveImportPath(context.baseFolder, text), areaName, message);
    return message.isEmpty() || Fail(sErr, message);
}

bool SetImportFingerprint(ImportContext& context, const QString& item, QString& sErr)
{
    const QString text = TrimCsvItem(item);
    // An empty item counts as 0. Otherwise toInt decides, so "01" is read as 1, while "2" and
    // letters are refused.
    bool ok = text.isEmpty();
    const int flag = ok ? 0 : text.toInt(&ok);
    if (!ok || (flag != 0 && flag != 1))
        return Fail(sErr, QStringLiteral("指紋センサー認証の使用フラグに無効な値が設定されています。"));
    gUserRow.user_data.fingerprint = int16_t(flag);
    // Only a merge changes the card kind, and only when the flag is 1.
    if (flag == 1 && context.code == cmd::kUserMerge)
        gUserRow.user_data.cardKind = 2;
    return true;
}

bool SetImportRemark(ImportContext&, const QString& item, QString& sErr)
{
    const QString text = TrimCsvItem(item);
    // Measured as display width, without a code page test, because the remark goes into a
    // wide-character field. SetWideField can still refuse it.
    if (DisplayWidth(text, true) > 128)
        return Fail(sErr, QStringLiteral("備考の桁数が上限を超えています。"));
    if (!SetWideField(gUserRow.user_data.remark, text))
        return Fail(sErr, QStringLiteral("備考の桁数が上限を超えています。"));
    return true;
}

// Call it once the line is accepted and before the next BeginImportLine, which clears the row read
// here. Noting a refused line would block a later correct line with the same name.
void AcceptImportUser(ImportContext& context)
{
    context.userNames.Add(AnsiField(gUserRow.kav_username));
    const QString serial = AnsiField(gUserRow.serialno);
    if (!serial.isEmpty())
        context.serials.Add(serial);
}

}  // namespace kav
