#pragma once
// One area's command on the card: the area routine of the area's kind for
// the command, run only when the area's slot calls for it, with its progress
// text. What happened is kept in gAreaOutcomes.

#include <QString>
#include <cstdint>

namespace kav {

// 0 on success or when nothing ran, else the routine's Kind OR Code.
uint32_t RunAreaRoutine(int area, const QString& prefix);

}  // namespace kav
