/*
 * Keeps three things in step for each library: its row of export names, its open handle and its
 * typed procedure cells. LoadKavDll opens the file, stores the handle and fills the cells through
 * GetKavProc; FreeKavDll empties the cells and then closes the handle. The handle map decides
 * whether a library counts as loaded. The handles, the folder override and the last error are
 * process-wide and taken without a lock.
 */
#include "core/binding/kav_lib.h"
#include "core/result/kav_message_box.h"

#include "core/ui/kav_ui.h"
#include "platform/host_info.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace kav {

namespace proc {
// The cell takes its type from the declared function, so a call through it is checked like a
// direct call.
#define KAV_DEFINE_CELL(name) decltype(&::name) name = nullptr;
KAV_PROCS_ALL(KAV_DEFINE_CELL)
#undef KAV_DEFINE_CELL
}  // namespace proc

namespace {

struct ProcCell {
    const char* name;
    void (*assign)(void* address);
};

struct DllRow {
    const char* fileName;
    std::vector<ProcCell> cells;
};

// The cells differ in type, so each entry carries a small function that casts the address to its
// own cell's type. It captures nothing and therefore converts to the plain pointer in ProcCell.
#define KAV_CELL_ENTRY(name) \
    ProcCell{#name, [](void* address) { proc::name = reinterpret_cast<decltype(proc::name)>(address); }},

// The order of the rows is the load order, as KavDllNames is built from them.
const std::vector<DllRow>& DllRows()
{
    static const std::vector<DllRow> rows = {
        {"KAVQDV32.DLL", {KAV_PROCS_KAVQDV32(KAV_CELL_ENTRY)}}, {"KAVKWT.DLL", {KAV_PROCS_KAVKWT(KAV_CELL_ENTRY)}},
        {"KAVICWNX.DLL", {KAV_PROCS_KAVICWNX(KAV_CELL_ENTRY)}}, {"KAVICYRT.DLL", {KAV_PROCS_KAVICYRT(KAV_CELL_ENTRY)}},
        {"KAVPUM32.DLL", {KAV_PROCS_KAVPUM32(KAV_CELL_ENTRY)}}, {"KAVOXBET.DLL", {KAV_PROCS_KAVOXBET(KAV_CELL_ENTRY)}},
        {"KAVVUDGR.DLL", {KAV_PROCS_KAVVUDGR(KAV_CELL_ENTRY)}}, {"KAVCRYPT.DLL", {KAV_PROCS_KAVCRYPT(KAV_CELL_ENTRY)}},
        {"KAVICZBE.DLL", {KAV_PROCS_KAVICZBE(KAV_CELL_ENTRY)}}, {"DUVOROV.DLL", {KAV_PROCS_DUVOROV(KAV_CELL_ENTRY)}},
    };
    return rows;
}
#undef KAV_CELL_ENTRY

const DllRow* FindRow(const QString& fileName)
{
    for (const DllRow& row : DllRows()) {
        if (fileName == QLatin1String(row.fileName)) {
            return &row;
        }
    }
    // A name without a row, such as KAVIQV32.DLL, makes LoadKavDll return false without a message.
    return nullptr;
}

// Closing happens when the map entry is erased, so nothing else may call dlclose on a stored
// handle.
struct DlCloser {
    void operator()(void* handle) const { dlclose(handle); }
};
using DlHandle = std::unique_ptr<void, DlCloser>;

// One handle per library name; KAVIQV32.DLL is known but never loaded, so it
// never gets an entry.
std::map<QString, DlHandle>& Handles()
{
    static std::map<QString, DlHandle> handles;
    return handles;
}

QString& FolderOverride()
{
    static QString folder;
    return folder;
}

QString gLastError;

void ClearCells(const DllRow& row)
{
    for (const ProcCell& cell : row.cells) {
        cell.assign(nullptr);
    }
}

// dlsym also searches a library's dependencies; a procedure counts only when
// the library itself defines it.
bool DefinedBy(void* handle, void* address)
{
    link_map* map = nullptr;
    Dl_info info{};
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || dladdr(address, &info) == 0 || !info.dli_fname) {
        return false;
    }
    // Compares the path of the object that holds the address with the path of the opened library;
    // a symbol found in a dependency has another path and is refused.
    return std::strcmp(info.dli_fname, map->l_name) == 0;
}

}  // namespace

const QStringList& KavDllNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const DllRow& row : DllRows()) {
            list << QString::fromLatin1(row.fileName);
        }
        return list;
    }();
    return names;
}

QString KavDllFolder()
{
    return FolderOverride().isEmpty() ? platform::ProgramFolder() : FolderOverride();
}

void SetKavDllFolder(const QString& folder)
{
    FolderOverride() = folder;
}

QString KavDllPath(const QString& fileName)
{
    QString base = fileName.toLower();
    if (base.endsWith(QLatin1String(".dll"))) {
        // KAVKWT.DLL becomes kavkwt and then libkavkwt.so; a name without the extension gives the
        // same file.
        base.chop(4);
    }
    return QDir(KavDllFolder()).absoluteFilePath(QStringLiteral("lib%1.so").arg(base));
}

bool IsKavDllLoaded(const QString& fileName)
{
    return Handles().count(fileName) != 0;
}

void* GetKavProc(const QString& fileName, const char* procName)
{
    const auto it = Handles().find(fileName);
    if (it == Handles().end() || !procName) {
        return nullptr;
    }
    void* address = dlsym(it->second.get(), procName);
    return address && DefinedBy(it->second.get(), address) ? address : nullptr;
}

bool FreeKavDll(const QString& fileName)
{
    const auto it = Handles().find(fileName);
    if (it == Handles().end()) {
        return false;
    }
    if (const DllRow* row = FindRow(fileName)) {
        // The cells are emptied before the handle is closed, or they would point into code that
        // may be unmapped. Callers can then test a cell for null.
        ClearCells(*row);
    }
    Handles().erase(it);
    return true;
}

bool LoadKavDll(const QString& fileName)
{
    const DllRow* row = FindRow(fileName);
    if (!row) {
        return false;
    }
    FreeKavDll(fileName);
    gLastError.clear();

    // Always by absolute path: a library is never looked for on a search path.
    const QByteArray path = QFile::encodeName(KavDllPath(fileName));
    // RTLD_NOW resolves the library's function references here, so an unresolved one fails the
    // load and not a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // afterwards.
    if (void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL)) {
        // Stored before the cells are filled, because GetKavProc looks the handle up by name.
        Handles()[fileName] = DlHandle(handle);
        for (const ProcCell& cell : row->cells) {
            void* address = GetKavProc(fileName, cell.name);
            cell.assign(address);
            // The loop goes on after a missing export, so the remaining cells are still filled and
            // the message names the last one missing.
            if (!address) {
                gLastError =
                    fileName + QStringLiteral(" : ") + QLatin1String(cell.name) + QStringLiteral(" が見つかりません。");
            }
        }
        if (gLastError.isEmpty()) {
            return true;
        }
    }
    // Still empty here only when dlopen itself failed; a missing export has already set its own
    // text.
    if (gLastError.isEmpty()) {
        gLastError = fileName + QStringLiteral(" がロードできません。");
    }
    ShowMessageBox(ProgramTitle(), gLastError, MsgIcon::Error, MsgOk);
    gLastError.clear();
    return false;
}

}  // namespace kav
