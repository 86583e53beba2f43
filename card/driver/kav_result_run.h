#pragma once
// The result dialog's rows of the last run, taken from the program's state:
// the per-area results and outcomes, the tasks, the current user row (whose
// slots are rolled back) and its saved copy, the area names.

#include "card/driver/kav_result_rows.h"

namespace kav {

[[nodiscard]] ResultFill RollBackFailedRun();

}  // namespace kav
