#pragma once
// Card routines of the logon area, in the two record formats of the
// database's Windows-password version ("40" and "50"). Each clears gResult
// and returns 0 on success, else Kind OR Code of gResult.

#include "card/records/kav_card_records.h"

#include <cstdint>

namespace kav {

uint32_t LogonAreaIssue40(const TKavLogonAreaRec40& record);
uint32_t LogonAreaIssue50(const TKavLogonAreaRec50& record);
uint32_t LogonAreaUpdate40(const TKavLogonAreaRec40& record);
uint32_t LogonAreaUpdate50(const TKavLogonAreaRec50& record);
uint32_t LogonAreaDelete(const TKavDeleteRec& record);
uint32_t LogonAreaChangePassword(const TKavAreaPassHead& head, bool changeIssuer, bool changeOwner);
// Fill the caller's record; its head carries the issuer and owner passwords.
uint32_t LogonAreaRead40(TKavLogonAreaRec40& record);
uint32_t LogonAreaRead50(TKavLogonAreaRec50& record);
uint32_t LogonAreaCheckPassword(const TKavAreaPassHead& head);

// The option bytes and the date block that the write call takes.
[[nodiscard]] uint8_t LogonOptionA(const TKavLogonTail& tail);
[[nodiscard]] uint8_t LogonOptionB(const TKavLogonTail& tail);
// False when a two-digit group of the date is not a number.
[[nodiscard]] bool LogonDateBlock(const char (&changeDate)[9], uint8_t (&block)[4]);

}  // namespace kav
