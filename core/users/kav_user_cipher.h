#pragma once
// The user set through the device: the ten blocks enciphered into a copy
// before a write, deciphered after a read.

#include "core/result/kav_message.h"
#include "core/users/kav_user_records.h"

namespace kav {

// A copy of `plain` whose stored blocks (the user block and those of the areas
// its slots mark for writing) are enciphered: 0 or 1.
[[nodiscard]] int EncipherUserRecords(const TKavUserRecords& plain, TKavUserRecords& stored, TKavResult& result);
// Deciphers the user block and the blocks of the areas with an id, in place:
// 0, 1, or 2 when the user block belongs to another QDV.
[[nodiscard]] int DecipherUserRecords(TKavUserRecords& records, TKavResult& result);

}  // namespace kav
