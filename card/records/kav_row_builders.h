#pragma once
// Pure builders that fill the card records of the standard and logon areas
// from the current user's rows and the values the QDV made for them.

#include "card/records/kav_card_records.h"
#include "core/state/kav_records.h"

#include <QByteArrayView>

namespace kav {

// The keys the QDV made for one standard area.
struct StdAreaKeys {
    TKavKeyEntry shared{};              // its nine keys (flags and name are set by the builder)
    uint8_t personalB[kKeyBytes] = {};  // zero when the area gets no personal keys
    uint8_t personalC[kKeyBytes] = {};
};

// The standard record: QDV number (its 5 characters), name and subcode of the
// area-name row, start-up key value, expiry and operator ID of the standard
// row, personal keys, and the key entry whose flags come from the row's data.
[[nodiscard]] TKavStdAreaRec BuildStdAreaRec(const TKavAreaPassHead& head, QByteArrayView qdvNo,
                                             const uint8_t (&startupKey)[kKeyBytes], const TKavStdRow& row,
                                             const TKavAreaNameRow& nameRow, const StdAreaKeys& keys);

// The user-area flag of a logon record: the user has a user area, or the run touches it.
[[nodiscard]] bool UserAreaFlag(const TKavUserRow& user);

// Puts the password-change block into the logon row's data (bytes 24 to 64).
void PutPwChangeBlock(TKavLogonRow& row, const TKavPwChangeBlock& block);

// The full logon record: the row's fields bounded by the format's fields
// (Windows password 14 or 20 bytes, group text 32 or 26), function flags,
// start-up key value and the password-change block.
[[nodiscard]] TKavLogonAreaRec40 BuildLogonAreaRec40(const TKavAreaPassHead& head, const TKavLogonRow& row,
                                                     QByteArrayView winPassword, const uint8_t (&startupKey)[kKeyBytes],
                                                     const TKavPwChangeBlock& pwChange);
[[nodiscard]] TKavLogonAreaRec50 BuildLogonAreaRec50(const TKavAreaPassHead& head, const TKavLogonRow& row,
                                                     QByteArrayView winPassword, const uint8_t (&startupKey)[kKeyBytes],
                                                     const TKavPwChangeBlock& pwChange);

// The date-only logon record of a forced owner-password change: the head and
// the password-change block, nothing else.
template <typename Rec>
[[nodiscard]] Rec BuildLogonDateOnly(const TKavAreaPassHead& head, const TKavPwChangeBlock& pwChange)
{
    Rec rec{};
    rec.head = head;
    rec.tail.pwChange = pwChange;
    return rec;
}

}  // namespace kav
