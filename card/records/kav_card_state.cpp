/*
 * Defines the card session's shared state, zeroed at program start.
 */
#include "card/records/kav_card_state.h"

namespace kav {

uint8_t gCardOpen = 0;
TKavDfInf1 gDfInf1{};
char gCardAreaNames[kCardAreaNameSlots][kAreaNameField] = {};
uint8_t gPwCheckMode = 0;

}  // namespace kav
