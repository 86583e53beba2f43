#include "remote/rovex_rules.h"

#include "core/current_user/kav_current_user.h"
#include "core/result/kav_message.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "core/text/kav_text.h"
#include "core/users/kav_user_records.h"

#include <cstring>

namespace kav {
namespace {

bool Fail(QString& message, const QString& text)
{
    message = text;
    return false;
}

bool IsExt(int area)
{
    return area >= kAreaExt1;
}

bool Issued(uint16_t state)
{
    return state == 4 || state == 5;
}

// The issuer- and owner-password flags of an area's row.
std::pair<int16_t*, int16_t*> Pins(TKavUserRecords& rows, int area)
{
    if (area < kAreaLogon)
        return {&rows.std[area].s_pin, &rows.std[area].h_pin};
    if (area == kAreaLogon)
        return {&rows.logon.s_pin, &rows.logon.h_pin};
    if (area == kAreaUArea)
        return {&rows.uarea.s_pin, &rows.uarea.h_pin};
    return {&rows.ext[area - kAreaExt1].s_pin, &rows.ext[area - kAreaExt1].h_pin};
}

// The area's row (and a standard area's name) taken from another set.
void CopyArea(TKavUserRecords& to, const TKavUserRecords& from, int area)
{
    if (area < kAreaLogon) {
        to.std[area] = from.std[area];
        to.names[area] = from.names[area];
    } else if (area == kAreaLogon) {
        to.logon = from.logon;
    } else if (area == kAreaUArea) {
        to.uarea = from.uarea;
    } else {
        to.ext[area - kAreaExt1] = from.ext[area - kAreaExt1];
    }
}

// "0" keeps the stored value, "1" updates it; anything else is refused.
bool KeepFlag(const QString& item, bool& keep)
{
    const QString text = TrimCsvItem(item);
    keep = text == u"0";
    return keep || text == u"1";
}

// The checks of an issued card (step 6): the areas against their stored
// states, the standard-area names against each other, the Windows password.
QString CheckIssuedCard(RovexPass& pass, const TKavUserRecords& imported, const TKavUserRecords& stored,
                        std::array<bool, kAreaCount>& present)
{
    for (int area = 0; area < kAreaCount; ++area) {
        const QString refusal = CheckAreaIssued(pass, area, present[size_t(area)], stored.user.areas[area].status);
        if (!refusal.isEmpty())
            return refusal;
        // A user area the line leaves empty goes with the update as stored.
        if (pass.mode == RovexMode::Update && area == kAreaUArea && Issued(stored.user.areas[area].status))
            present[size_t(area)] = true;
    }
    std::array<QString, kStdAreaCount> names;
    for (int n = 0; n < kStdAreaCount; ++n) {
        names[size_t(n)] = imported.user.areas[n].update == 1
                               ? pass.context.lineStdNames[size_t(n)]
                               : (Issued(stored.user.areas[n].status) ? AnsiField(stored.names[n].areaname) : QString());
    }
    for (int n = 0; n < kStdAreaCount; ++n) {
        int clashing = 0;
        if (imported.user.areas[n].update == 1 &&
            !CheckStdAreaNameClash(n + 1, clashing, names[size_t(n)], names))
            return QStringLiteral("標準エリア%1 既に他のエリアで同じ名称が設定されています。").arg(n + 1);
    }
    if (imported.user.areas[kAreaLogon].update == 1 && stored.logon.logon_data.windowsPasswordAuto == 1 &&
        gWinPassNoUpdate && !gWinPassAuto)
        return QStringLiteral("ログオンエリア Windowsパスワードの生成方法を「パスワードを自動生成」にするか、"
                              "Windowsパスワードの更新を有効にしてください。");
    return QString();
}

// The creation pass: the rows of the remote update (step 8).
void BuildUpdateRows(const RovexPass& pass, const TKavUserRecords& imported, const TKavUserRecords& stored,
                     std::array<bool, kAreaCount> present, const TKavSystemTime& now)
{
    const bool storedOnly = pass.mode == RovexMode::Update && pass.onlyOwnerPassword;
    TKavUserRecords rows = storedOnly ? stored : imported;
    for (int area = 0; area < kAreaCount; ++area) {
        const bool held = AreaRowId(stored, area) != 0;
        const bool kept = pass.keepStoredAreas || (IsExt(area) && pass.keepExtData[size_t(area - kAreaExt1)]) ||
                          (area == kAreaUArea && present[size_t(area)] && Issued(stored.user.areas[area].status));
        if (storedOnly) {
            present[size_t(area)] = held;
        } else if (held && kept) {
            CopyArea(rows, stored, area);
            present[size_t(area)] = true;
        }
    }
    if (!storedOnly && gWinPassNoUpdate) {
        std::memcpy(rows.logon.logon_data.windowsPassword, stored.logon.logon_data.windowsPassword,
                    sizeof rows.logon.logon_data.windowsPassword);
        rows.logon.logon_data.windowsPasswordAuto = stored.logon.logon_data.windowsPasswordAuto;
    }
    TKavUserRow& user = rows.user;
    user.data_status = 1;
    user.key_status = pass.newKeyStatus;
    user.data_date = user.key_date = now;
    for (TKavAreaSlot& slot : user.areas) slot = TKavAreaSlot{};
    if (!storedOnly) {
        user.user_auto = stored.user.user_auto;
        std::memcpy(user.kav_username, stored.user.kav_username, sizeof user.kav_username);
        user.user_data = stored.user.user_data;
        std::memcpy(user.user_data.remark, imported.user.user_data.remark, sizeof user.user_data.remark);
        user.user_data.fingerprint = imported.user.user_data.fingerprint;
    }
    for (int area = 0; area < kAreaCount; ++area) {
        if (!present[size_t(area)])
            continue;
        const int32_t id = AreaRowId(stored, area);
        TKavAreaSlot& slot = user.areas[area];
        slot.update = 1;
        slot.auto_ = id;
        slot.status = id != 0 ? 5 : pass.newAreaState;
        SetAreaRowId(rows, area, id);
        auto [issuerPin, ownerPin] = Pins(rows, area);
        *ownerPin = 2;
        *issuerPin = pass.issuerPinFlag;
    }
    StoreCurrentUserRecords(rows);
    for (int n = 0; n < kStdAreaCount; ++n) gStdPersonalKey[size_t(n)] = rows.std[n].std_data.personalKeys != 0;
    SetRovexAreaOperation(pass);
}

}  // namespace

RovexPass MakeRovexPass(RovexMode mode, bool creating, bool onlyOwnerPassword, const QString& csvPath)
{
    RovexPass pass;
    pass.mode = mode;
    pass.creating = creating;
    pass.onlyOwnerPassword = mode == RovexMode::Update && onlyOwnerPassword;
    pass.context = MakeImportContext(cmd::kRemoteCsvIssue, csvPath);
    pass.now = SystemTimeNow();
    return pass;
}

bool ParseRovexLine(RovexPass& pass, QStringView line, QString& userName, QString& message)
{
    ImportContext& context = pass.context;
    BeginImportLine(context);
    gWinPassNoUpdate = false;
    pass.keepExtData.fill(false);
    const QStringList items = SplitCsvLineStrict(line);
    userName = items.size() >= 2 ? TrimCsvItem(items[1]) : QString();
    if (items.size() >= 2 && pass.names.contains(userName))
        return Fail(message, QStringLiteral("同じKavユーザー名のリモート更新データを同時に複数作成することはできません。"));
    if (items.size() != kRovexLineItemCount)
        return Fail(message, QStringLiteral("項目数が正しくありません。"));
    if (!SetImportUserBase(context, items[1], message) || !SetImportSerial(context, items[0], message))
        return false;
    for (int n = 1; n <= kStdAreaCount; ++n)
        if (!SetImportStd(context, n, items.mid(2 + kImportStdItemCount * (n - 1), kImportStdItemCount), message))
            return false;
    const bool update = pass.mode == RovexMode::Update;
    if (update && !KeepFlag(items[47], gWinPassNoUpdate))
        return Fail(message, QStringLiteral("ログオンエリア Windowsパスワードの更新設定が入力されていないか不正な値です。"));
    if (!SetImportLogon(context, items.mid(26, kImportLogonItemCount), message) ||
        !SetImportUArea(context, items[41], message))
        return false;
    for (int n = 1; n <= kExtAreaCount; ++n) {
        if (update && !KeepFlag(items[47 + n], pass.keepExtData[size_t(n - 1)]))
            return Fail(message, QStringLiteral("拡張エリア%1 拡張エリアデータの更新設定が入力されていないか不正な値です。").arg(n));
        if (!SetImportExt(context, n, items[41 + n], message))
            return false;
    }
    if (!SetImportFingerprint(context, items[45], message) || !SetImportRemark(context, items[46], message))
        return false;
    pass.names.insert(userName);
    return true;
}

QString CheckAreaIssued(RovexPass& pass, int area, bool given, uint16_t storedState)
{
    const bool issued = Issued(storedState);
    const QString label = AreaLabel(area) + u' ';
    if (pass.mode == RovexMode::Issue) {
        if (given && issued)
            return label + QStringLiteral("対象エリアが既に発行されているため処理を継続できません。");
        if (!given && issued)
            pass.keepStoredAreas = true;
        return QString();
    }
    if (given && !issued)
        return label + QStringLiteral("対象エリアが発行されていないため更新できません。");
    if (given || !issued || area == kAreaUArea || pass.onlyOwnerPassword ||
        (IsExt(area) && pass.keepExtData[size_t(area - kAreaExt1)]))
        return QString();
    return label + QStringLiteral("更新情報が設定されていないため更新できません。");
}

bool CheckRovexUser(RovexPass& pass, const QString& userName, QString& kind, QString& message)
{
    TKavUserRecords imported;
    LoadCurrentUserRecords(imported);
    gUserIssueStatus = issue_state::kAny;
    QString dbMessage;
    const int rc = ReadCurrentUser(userName, dbMessage);
    if (rc != kDbOk) {
        kind = rc == kDbNoData ? rovex_kind::kCsvError : rovex_kind::kDbError;
        return Fail(message, rc == kDbNoData ? QStringLiteral("Kavユーザー名が登録されていないため処理を継続できません。")
                                             : dbMessage);
    }
    TKavUserRecords stored;
    LoadCurrentUserRecords(stored);
    kind = rovex_kind::kDbError;
    if (stored.user.issue_status == issue_state::kPending)
        return Fail(message, QStringLiteral("未確定のリモート更新データが存在するため処理を継続できません。"));
    const QString storedSerial = AnsiField(stored.user.serialno);
    if (storedSerial.isEmpty())
        return Fail(message, QStringLiteral("シリアル番号が登録されていないため処理を継続できません。"));
    if (storedSerial != AnsiField(imported.user.serialno))
        return Fail(message, QStringLiteral("登録されているシリアル番号と一致しません。"));
    if (imported.user.user_data.fingerprint == 1 && stored.user.user_data.cardKind != 2) {
        kind = rovex_kind::kCsvError;
        return Fail(message, QStringLiteral("指紋認証機能に未対応の認証キーに発行しようとしています。この認証キーを使用する場合は"
                                            "発行データの指紋認証機能をオフにしてください。"));
    }
    gFingerprintAtStart = uint16_t(stored.user.user_data.fingerprint);

    std::array<bool, kAreaCount> present{};
    for (int area = 0; area < kAreaCount; ++area) present[size_t(area)] = imported.user.areas[area].update == 1;
    pass.keepStoredAreas = false;
    const int16_t keyStatus = stored.user.key_status;
    if (keyStatus != key_state::kNone && keyStatus != key_state::kEmpty) {
        const QString refusal = CheckIssuedCard(pass, imported, stored, present);
        if (!refusal.isEmpty()) {
            kind = rovex_kind::kCsvError;
            return Fail(message, refusal);
        }
        kind = pass.mode == RovexMode::Issue ? rovex_kind::kIssue : rovex_kind::kUpdate;
        ++pass.updatable;
        pass.newKeyStatus = key_state::kPendingUpdate;
        pass.newAreaState = pass.mode == RovexMode::Issue ? 4 : 5;
        pass.issuerPinFlag = 1;
    } else {
        if (pass.mode == RovexMode::Update)
            return Fail(message, QStringLiteral("未発行のため処理を継続できません。"));
        kind = rovex_kind::kIssue;
        ++pass.issuable;
        pass.newKeyStatus = keyStatus == key_state::kNone ? key_state::kPending : key_state::kPendingOnEmpty;
        pass.newAreaState = 4;
        pass.issuerPinFlag = 2;
    }
    if (pass.creating)
        BuildUpdateRows(pass, imported, stored, present, pass.now);
    return true;
}

void SetRovexAreaOperation(const RovexPass& pass)
{
    TKavUserRecords rows;
    LoadCurrentUserRecords(rows);
    gAreaTaskCodes.fill(kTaskNothing);
    for (int area = 0; area < kAreaCount; ++area) {
        const TKavAreaSlot& slot = rows.user.areas[area];
        uint16_t& task = gAreaTaskCodes[size_t(area)];
        if (slot.auto_ == 0) {
            if (*Pins(rows, area).first != 0 && slot.status == 4)
                task = kTaskIssue;
        } else if (slot.status == 5) {
            const bool keepData = IsExt(area) && pass.keepExtData[size_t(area - kAreaExt1)];
            task = pass.mode == RovexMode::Update && !keepData && !pass.onlyOwnerPassword ? kTaskUpdate
                                                                                           : kTaskOwnerPassword;
            if (area == kAreaLogon && rows.logon.logon_data.ownerPwForce == 1)
                gOwnerPwForce = true;
        }
    }
}

RovexInputCheck CheckRovexInput(const RovexInput& in)
{
    RovexInputCheck check;
    const auto fail = [&check](const QString& message, const QString& focus) {
        check.ok = false;
        check.message = message;
        check.focus = focus;
        return check;
    };
    if (!in.start.isValid() || in.start < in.today)
        return fail(QStringLiteral("有効な日付を入力してください。"), QStringLiteral("DTPicker_Start"));
    bool number = false;
    if (in.days.toInt(&number) < 1 || !number)
        return fail(QStringLiteral("有効な日数を入力してください。"), QStringLiteral("Ed_LimitDays"));
    QString message;
    if (!CheckIssuerPassword(in.issuer, message))
        return fail(message, QStringLiteral("Ed_PassS1"));
    if (!CheckIssuerConfirmPassword(in.issuer, in.issuerConfirm, message))
        return fail(message, QStringLiteral("Ed_PassS2"));
    if (!CheckOwnerPassword(in.owner, message))
        return fail(message, QStringLiteral("Ed_PassH1"));
    if (!CheckOwnerConfirmPassword(in.owner, in.ownerConfirm, message))
        return fail(message, QStringLiteral("Ed_PassH2"));
    if (!StrToAnsiBuf(kCodePageAnsi, check.issuer, in.issuer))
        return fail(UnicodeCharMessage(QStringLiteral("発行者パスワード")), QString());
    if (!StrToAnsiBuf(kCodePageAnsi, check.owner, in.owner))
        return fail(UnicodeCharMessage(QStringLiteral("所有者パスワード")), QString());
    return check;
}

}  // namespace kav
