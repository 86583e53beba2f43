#pragma once
// Process-wide state of the one card session: whether it is open, the last
// issue-information record read from the card and the area names read from it.

#include "card/records/kav_card_records.h"

#include <cstdint>

namespace kav {

inline constexpr int kCardAreaNameSlots = 8;  // std1..std4, the fifth standard slot, ext1..ext3

extern uint8_t gCardOpen;
extern TKavDfInf1 gDfInf1;
extern char gCardAreaNames[kCardAreaNameSlots][kAreaNameField];
extern uint8_t gPwCheckMode;  // 1 while CheckAllAreaPasswords runs

}  // namespace kav
