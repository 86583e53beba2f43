#include "card/driver/kav_area_prepare.h"

#include <QDate>
#include <array>
#include <cstring>
#include <type_traits>

#include "card/driver/kav_area_files.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_card_progress.h"
#include "card/records/kav_carvo_state.h"
#include "card/qdv/kav_key_cache.h"
#include "card/qdv/kav_qdv.h"
#include "card/qdv/kav_qdv_passwords.h"
#include "card/records/kav_record_builders.h"
#include "card/qdv/qdv_call.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/kav_clock.h"

namespace kav {
namespace {

// The block of the forced owner-password change, also kept in the row's logon data.
TKavPwChangeBlock PwChangeBlock(TKavLogonRow& row, const QByteArray& changeDate)
{
    const TKavAreaSlot& uarea = gUserRow.areas[AreaUArea];
    const TKavPwChangeBlock block = MakePwChangeBlock(changeDate, uarea.auto_ != 0 || uarea.update == 1);
    static_assert(sizeof block == 41);
    std::memcpy(&row.logon_data.ownerPwChangeDate, &block, sizeof block);
    return block;
}

template <typename Record>
bool PrepareLogon(TKavLogonRow& row, Record& record, TKavResult& result)
{
    constexpr bool f50 = std::is_same_v<Record, TKavLogonAreaRec50>;
    const QDate today = CurrentDate();
    result = {};
    if (gLogonForcedChange) {
        // The date-only record goes out under the password change's head in
        // both formats, as the card run uses it; a remote update file needs
        // the same passwords.
        record.head = gPassChange.head;
        record.tail.pwChange = PwChangeBlock(row, OwnerPwChangeDate(true, gOwnerPwForceNext, today));
        return true;
    }

    QByteArray password = FieldText(row.logon_data.windowsPassword);
    if (!gWinPassNoUpdate && gWinPassAuto) {
        SetWaitText(QStringLiteral("ログオンエリア：ログオンパスワード生成中..."));
        std::array<char, f50 ? 21 : 15> derived{};
        const std::uint32_t rc =
            f50 ? MakeLogonPassword50(FieldText(gAdminId), FieldText(gAdminPassword), FieldText(row.username),
                                      FieldText(row.extcode), std::span<char, 21>(derived.data(), 21), result)
                : MakeLogonPassword40(FieldText(gAdminId), FieldText(gAdminPassword), FieldText(row.username),
                                      FieldText(row.extcode), std::span<char, 15>(derived.data(), 15), result);
        if (rc != 0) {
            SetWaitText(QString());
            return false;
        }
        qdv::Wipe(password);
        password = QByteArray(derived.data());
        qdv::Wipe(derived.data(), derived.size());
        SetField(row.logon_data.windowsPassword, password);
        if constexpr (f50) {
            row.logon_data.windowsPasswordAuto = 1;
        }
    } else if (!gWinPassNoUpdate) {
        if constexpr (f50) {
            row.logon_data.windowsPasswordAuto = 0;
        }
    }
    record = Record{};
    record.head = HeadForArea(AreaLogon);
    SetField(record.userName, FieldText(row.username));
    SetField(record.winPassword, password);
    qdv::Wipe(password);
    SetField(record.expiry, FieldText(row.invalid_date));
    SetField(record.domain, FieldText(row.domain));
    SetField(record.groupText, FieldText(row.group));
    SetField(record.tail.alias, FieldText(row.alias));
    std::memcpy(record.tail.startupKey, gStartupKeyId, kKeyBytes);
    SetFunctionFlags(record.tail, row.function);
    record.tail.pwChange = PwChangeBlock(row, OwnerPwChangeDate(gOwnerPwForce, gOwnerPwForceNext, today));
    SetWaitText(QString());
    return true;
}

}  // namespace

bool LogonFormat50()
{
    return FieldText(gDBVersion.version_data.logonFormat) == "50";
}

bool PrepareStdAreaKeys(int area, const TKavStdRow& row, const TKavAreaNameRow& nameRow, TKavStdAreaRec& record,
                        TKavResult& result)
{
    // A row of another database may hold any area number; the slot is what
    // the program wrote there.
    const int n = area + 1;
    const QString label = QStringLiteral("標準エリア%1：").arg(n);
    SetWaitText(label + QStringLiteral("共有キー取得中..."));
    TKavKeyEntry entry{};
    if (!GetCachedAreaKey(FieldText(nameRow.subcode), entry, result)) {
        SetWaitText(QString());
        return false;
    }
    SetKeyFlags(entry, QByteArrayView(row.std_data.sharedKeys, kSharedKeyCount));
    SetWaitText(QString());

    SetWaitText(label + QStringLiteral("個人キー取得中..."));
    std::array<std::uint8_t, 16> personal{};
    if (QdvMakeCardKeys(FieldText(gAdminId), FieldText(gAdminPassword), FieldText(row.operator_id), personal, result,
                        n - 1) != 0) {
        SetWaitText(QString());
        return false;
    }
    SetWaitText(QString());

    record = TKavStdAreaRec{};
    record.head = HeadForArea(n - 1);
    std::memcpy(record.qdvNo, gQdvNo, sizeof record.qdvNo);
    SetField(record.areaName, FieldText(nameRow.areaname));
    std::memcpy(record.startupKey, gStartupKeyId, kKeyBytes);
    SetField(record.expiry, FieldText(row.invalid_date));
    SetField(record.operatorId, FieldText(row.operator_id));
    std::memcpy(record.personalKeyB, personal.data(), kKeyBytes);
    std::memcpy(record.personalKeyC, personal.data() + kKeyBytes, kKeyBytes);
    record.key = entry;
    qdv::Wipe(personal.data(), personal.size());
    qdv::Wipe(&entry, sizeof entry);
    return true;
}

bool PrepareLogonArea40(TKavLogonRow& row, TKavLogonAreaRec40& record, TKavResult& result)
{
    return PrepareLogon(row, record, result);
}

bool PrepareLogonArea50(TKavLogonRow& row, TKavLogonAreaRec50& record, TKavResult& result)
{
    return PrepareLogon(row, record, result);
}

}  // namespace kav
