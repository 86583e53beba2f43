#pragma once
// The checks of the two paths the administrator types in the main window:
// the DB info file and the target database (new or existing). Paths are the
// host's absolute paths with the required extensions; "the drive" of a path is
// its first folder.

#include <QString>

namespace kav::datashift {

enum class InputField { None, ReadDb, NewDbName, MergeDbName };

struct InputPaths {
    QString readDb;       // Ed_ReadDB, as typed
    bool newDb = true;    // Rbtn_NewDB checked
    QString newDbName;    // Ed_NewDBName
    QString mergeDbName;  // Ed_MergeDBName
};

struct InputCheck {
    bool ok = true;
    QString message;
    InputField focus = InputField::None;
};

// The checks in their order; the first failure gives its message and the
// field to focus. A missing folder of a new database is created here.
[[nodiscard]] InputCheck CheckInputData(const InputPaths& paths);

// Whether tokendesk runs with this very file open: its mutex is held and its
// option DBFile names the same file once both paths are resolved (symbolic
// links, "..", ".").
[[nodiscard]] bool IsOpenInTokendesk(const QString& dbPath);

// The folder part (without the final "/") and the file name of a path.
[[nodiscard]] QString FolderOf(const QString& path);
[[nodiscard]] QString FileNameOf(const QString& path);

}  // namespace kav::datashift
