/*
 * Walks KavDllNames in order; a failed load leaves the libraries loaded before it in place for
 * FreeAllKavDlls.
 */
#include "core/binding/kav_first.h"

#include "core/binding/kav_lib.h"

namespace kav {

bool LoadAllKavDlls()
{
    for (const QString& name : KavDllNames()) {
        if (!LoadKavDll(name)) {
            return false;
        }
    }
    return true;
}

void FreeAllKavDlls()
{
    for (const QString& name : KavDllNames()) {
        FreeKavDll(name);
    }
}

}  // namespace kav
