#include "card/records/kav_row_builders.h"

#include "card/records/kav_card_fields.h"
#include "card/records/kav_record_builders.h"

#include <cstring>

namespace kav {

TKavStdAreaRec BuildStdAreaRec(const TKavAreaPassHead& head, QByteArrayView qdvNo,
                               const uint8_t (&startupKey)[kKeyBytes], const TKavStdRow& row,
                               const TKavAreaNameRow& nameRow, const StdAreaKeys& keys)
{
    TKavStdAreaRec rec{};
    rec.head = head;
    std::memcpy(rec.qdvNo, qdvNo.data(), std::min<std::size_t>(sizeof rec.qdvNo, std::size_t(qdvNo.size())));
    SetField(rec.areaName, FieldText(nameRow.areaname));
    std::memcpy(rec.startupKey, startupKey, kKeyBytes);
    SetField(rec.expiry, FieldText(row.invalid_date));
    SetField(rec.operatorId, FieldText(row.operator_id));
    std::memcpy(rec.personalKeyB, keys.personalB, kKeyBytes);
    std::memcpy(rec.personalKeyC, keys.personalC, kKeyBytes);
    rec.key = keys.shared;
    SetField(rec.key.keyName, FieldText(nameRow.subcode));
    SetKeyFlags(rec.key, QByteArrayView(row.std_data.sharedKeys, sizeof row.std_data.sharedKeys));
    return rec;
}

bool UserAreaFlag(const TKavUserRow& user)
{
    const TKavAreaSlot& slot = user.areas[AreaUArea];
    return slot.auto_ != 0 || slot.update == 1;
}

void PutPwChangeBlock(TKavLogonRow& row, const TKavPwChangeBlock& block)
{
    static_assert(sizeof block == 41);
    std::memcpy(reinterpret_cast<char*>(&row.logon_data) + 24, &block, sizeof block);
}

namespace {

template <typename Rec>
Rec BuildLogon(const TKavAreaPassHead& head, const TKavLogonRow& row, QByteArrayView winPassword,
               const uint8_t (&startupKey)[kKeyBytes], const TKavPwChangeBlock& pwChange)
{
    Rec rec{};
    rec.head = head;
    SetField(rec.userName, FieldText(row.username));
    SetField(rec.winPassword, winPassword);
    SetField(rec.expiry, FieldText(row.invalid_date));
    SetField(rec.domain, FieldText(row.domain));
    SetField(rec.groupText, FieldText(row.group));
    SetField(rec.tail.alias, FieldText(row.alias));
    std::memcpy(rec.tail.startupKey, startupKey, kKeyBytes);
    SetFunctionFlags(rec.tail, row.function);
    rec.tail.pwChange = pwChange;
    return rec;
}

}  // namespace

TKavLogonAreaRec40 BuildLogonAreaRec40(const TKavAreaPassHead& head, const TKavLogonRow& row,
                                       QByteArrayView winPassword, const uint8_t (&startupKey)[kKeyBytes],
                                       const TKavPwChangeBlock& pwChange)
{
    return BuildLogon<TKavLogonAreaRec40>(head, row, winPassword, startupKey, pwChange);
}

TKavLogonAreaRec50 BuildLogonAreaRec50(const TKavAreaPassHead& head, const TKavLogonRow& row,
                                       QByteArrayView winPassword, const uint8_t (&startupKey)[kKeyBytes],
                                       const TKavPwChangeBlock& pwChange)
{
    return BuildLogon<TKavLogonAreaRec50>(head, row, winPassword, startupKey, pwChange);
}

}  // namespace kav
