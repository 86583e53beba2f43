#pragma once
// Run-time binding of the card libraries: one library is loaded by its
// Windows-style file name ("KAVKWT.DLL") from the program's own folder
// (lib<name in lower case>.so), and all of its procedures are fetched into
// typed procedure cells. Every call site calls through its cell:
//     kav::proc::KavIcOpen(0, status);
// KAVCRYPT.DLL is also linked at build time; its directly linked procedures
// are called without a cell.

#include "devices/kav_card_api.h"

#include <QString>
#include <QStringList>

namespace kav {

// The 74 procedure cells, empty until their library is loaded and again
// after it is freed.
namespace proc {
#define KAV_DECLARE_CELL(name) extern decltype(&::name) name;
KAV_PROCS_ALL(KAV_DECLARE_CELL)
#undef KAV_DECLARE_CELL
}  // namespace proc

// The ten libraries in load order ("KAVQDV32.DLL" ... "DUVOROV.DLL").
const QStringList& KavDllNames();
// The library that the binding knows by name but never loads.
inline constexpr const char* kKavIqvDllName = "KAVIQV32.DLL";

// Loads one library (freeing it first when it is loaded) and fetches every
// export of its row into its cell. On failure one error box names the
// library (or its last missing export); a library with a missing export
// stays loaded. Names are compared exactly; an unknown name does nothing.
[[nodiscard]] bool LoadKavDll(const QString& fileName);
// The address of a procedure of a loaded library, nullptr when the library
// is not loaded or does not export it.
[[nodiscard]] void* GetKavProc(const QString& fileName, const char* procName);
// Frees a loaded library, forgets its handle and empties its cells. True when
// a loaded library was freed.
bool FreeKavDll(const QString& fileName);
[[nodiscard]] bool IsKavDllLoaded(const QString& fileName);

// The host file that stands for a library: <folder>/lib<name>.so.
QString KavDllPath(const QString& fileName);
// The folder the libraries are loaded from: the program's own folder unless
// a test points the binding elsewhere (an empty folder restores the default).
QString KavDllFolder();
void SetKavDllFolder(const QString& folder);

}  // namespace kav
