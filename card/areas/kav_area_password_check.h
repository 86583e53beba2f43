#pragma once
// The check of the current issuer password of every area that a combined
// issue will give a password change, before anything is written.

#include "card/records/kav_card_records.h"

#include <cstdint>
#include <functional>

namespace kav {

inline constexpr uint32_t kAreaCommandPassChange = 1001;

// Checks, in area order, every area whose command is the password change
// with the head of the password-change record. The first refusal is kept in
// gAreaResults[1 + area] and shown through showResult. Returns 0 or the
// failing check's Kind OR Code. gPwCheckMode is 1 while it runs.
uint32_t CheckAllAreaPasswords(const uint32_t (&areaCommands)[kAreaCount], const TKavAreaPassHead& head,
                               const std::function<void()>& showResult);

// One area's issuer-password check (std n, logon, uarea or ext n by area index).
uint32_t CheckAreaPassword(int area, const TKavAreaPassHead& head);

}  // namespace kav
