#pragma once
// The records of the standard and logon areas, built from the current
// user's rows with what the QDV makes for them: the shared keys (cached per
// key name), the personal keys and the derived Windows password.

#include "card/records/kav_card_records.h"
#include "core/result/kav_message.h"
#include "core/state/kav_records.h"

namespace kav {

// `area` is the standard area's slot (0 to 3) that the user's row binds the
// area row to; it decides the card area, whatever number the row holds.
[[nodiscard]] bool PrepareStdAreaKeys(int area, const TKavStdRow& row, const TKavAreaNameRow& nameRow,
                                      TKavStdAreaRec& record, TKavResult& result);

// The full record, or with gLogonForcedChange only the owner-password change
// date and its block (which also goes into the row's logon data).
[[nodiscard]] bool PrepareLogonArea40(TKavLogonRow& row, TKavLogonAreaRec40& record, TKavResult& result);
[[nodiscard]] bool PrepareLogonArea50(TKavLogonRow& row, TKavLogonAreaRec50& record, TKavResult& result);

// The database's logon format is "50" (else "40").
[[nodiscard]] bool LogonFormat50();

}  // namespace kav
