#pragma once
// Card routines of the user area (three 512-byte data blocks). Each clears
// gResult and returns 0 on success, else Kind OR Code of gResult.

#include "card/records/kav_card_records.h"

#include <cstdint>

namespace kav {

uint32_t UserAreaIssue(const TKavUserAreaRec& record);
uint32_t UserAreaUpdate(const TKavUserAreaRec& record);
uint32_t UserAreaDelete(const TKavDeleteRec& record);
uint32_t UserAreaChangePassword(const TKavAreaPassHead& head, bool changeIssuer, bool changeOwner);
// Fills the caller's record; its head carries the issuer and owner passwords.
uint32_t UserAreaRead(TKavUserAreaRec& record);
uint32_t UserAreaCheckPassword(const TKavAreaPassHead& head);

}  // namespace kav
