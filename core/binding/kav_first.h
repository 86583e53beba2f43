#pragma once
// Loading and freeing the ten card libraries in their fixed order, once at
// program start and once at program end.

namespace kav {

// Loads the ten libraries in order and stops at the first failure (its one
// error box already shown); later libraries are not loaded.
[[nodiscard]] bool LoadAllKavDlls();
// Frees the ten in the same order; always succeeds.
void FreeAllKavDlls();

}  // namespace kav
