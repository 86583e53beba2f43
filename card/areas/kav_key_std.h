#pragma once
// Card routines of the standard areas std1..std4 (area number n = 0..3).
// Each clears gResult and returns 0 on success, else Kind OR Code of gResult.

#include "card/records/kav_card_records.h"

#include <QByteArrayView>

#include <cstdint>

namespace kav {

uint32_t StdAreaIssue(int n, const TKavStdAreaRec& record);
uint32_t StdAreaUpdate(int n, const TKavStdAreaRec& record);
uint32_t StdAreaDelete(int n, const TKavDeleteRec& record);
uint32_t StdAreaChangePassword(int n, const TKavAreaPassHead& head, bool changeIssuer, bool changeOwner);
// Fills the caller's record; its head carries the issuer and owner passwords.
uint32_t StdAreaRead(int n, TKavStdAreaRec& record);
// The five 17-byte name slots of the card: std1..std4 and the QDV-number quarters.
uint32_t StdAreaGetNames(char (&names)[5][kAreaNameField]);
uint32_t StdAreaCheckPassword(int n, const TKavAreaPassHead& head);

// ASCII letters compared without regard to case; the trail bytes of
// double-byte characters are compared exactly.
[[nodiscard]] bool SameNameIgnoringAsciiCase(QByteArrayView a, QByteArrayView b);

}  // namespace kav
