#pragma once
// Pure builders of the card area records: everything here fills a record
// from values it is handed, without touching the card, the QDV or globals.

#include "card/records/kav_card_records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>

namespace kav {

// A password head from three code-page-932 passwords (each bounded to 16 bytes).
TKavAreaPassHead MakePassHead(QByteArrayView currentIssuer, QByteArrayView newIssuer, QByteArrayView owner);

// Nine key flags from the first nine characters of a standard row's data:
// '0' clears a flag, any other character (a blank too) sets it.
void SetKeyFlags(TKavKeyEntry& entry, QByteArrayView stdData);

// The function value 0..7 of a logon row split into the record's three flags, and back.
void SetFunctionFlags(TKavLogonTail& tail, int functionValue);
[[nodiscard]] int FunctionValue(const TKavLogonTail& tail);

// The owner-password change date that a logon record carries: "29991231"
// without a forced change, "20000101" for a change at the next logon, else today.
[[nodiscard]] QByteArray OwnerPwChangeDate(bool forced, bool atNextLogon, const QDate& today);

// The 41-byte block kept in the logon record and in the logon row's data.
[[nodiscard]] TKavPwChangeBlock MakePwChangeBlock(QByteArrayView changeDate, bool userAreaFlag);

// User-area record: blocks 1 and 2 from bytes 256..1279 of the account file
// (missing bytes of a short file stay zero); block 0 is never filled.
[[nodiscard]] TKavUserAreaRec BuildUserAreaRec(const TKavAreaPassHead& head, QByteArrayView accountFile);

// Extension-area record from the 1329 bytes of an area file.
inline constexpr int kExtFileSize = 1329;
[[nodiscard]] TKavExtAreaRec BuildExtAreaRec(const TKavAreaPassHead& head, QByteArrayView areaFile);

// DFINF1 helpers.
[[nodiscard]] uint8_t PackedDecimal(int value);  // 0..99, tens in the high nibble
void SetDfInf1Date(TKavDfInf1& info, const QDate& date);
void SetDfInf1Version(TKavDfInf1& info, unsigned major, unsigned minor, unsigned release);
[[nodiscard]] uint16_t WithAreaBit(uint16_t bits, int area, bool on);
[[nodiscard]] bool AreaBit(uint16_t bits, int area);

}  // namespace kav
