#pragma once
// Card routines of the extension areas ext1..ext3 (area number n = 0..2).
// Each clears gResult and returns 0 on success, else Kind OR Code of gResult.

#include "card/records/kav_card_records.h"

#include <cstdint>

namespace kav {

uint32_t ExtAreaIssue(int n, const TKavExtAreaRec& record);
uint32_t ExtAreaUpdate(int n, const TKavExtAreaRec& record);
uint32_t ExtAreaDelete(int n, const TKavDeleteRec& record);
uint32_t ExtAreaChangePassword(int n, const TKavAreaPassHead& head, bool changeIssuer, bool changeOwner);
// Fills the data of the caller's record; its name and block flag stay as given.
uint32_t ExtAreaRead(int n, TKavExtAreaRec& record);
uint32_t ExtAreaGetNames(char (&names)[3][kAreaNameField]);
uint32_t ExtAreaCheckPassword(int n, const TKavAreaPassHead& head);

}  // namespace kav
