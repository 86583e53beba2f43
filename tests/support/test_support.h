#pragma once
// Fixtures shared by the tests: temporary folders, environment variables set
// for a scope, and a database made for a test.

#include "core/state/kav_records.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <optional>
#include <string>

namespace kav::test {

// Sets an environment variable for the life of the object; restores the
// earlier value (or its absence) afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// A temporary folder that is also the home of the simulated devices and of
// the registry file for the life of the object.
class TempWorld {
public:
    TempWorld();
    QString Path() const { return m_dir.path(); }
    QString File(const QString& name) const { return m_dir.filePath(name); }
    QString DeviceDir() const { return File("devices"); }
    QString RegistryPath() const { return File("registry.reg"); }

private:
    QTemporaryDir m_dir;
    ScopedEnv m_devices;
    ScopedEnv m_registry;
};

// Creates a database at gDBPath with the version (major 1, release 1 and the
// logon format given) on the QDV library already loaded, and opens it into
// version; false with the database message.
[[nodiscard]] bool CreateAndOpenDatabase(TKavVersionRow& version, QString& message, const char* logonFormat = "");

QByteArray ReadAll(const QString& path);
bool WriteAll(const QString& path, const QByteArray& data);

// Files in folder that are not databases of this system, each named after
// what it holds: another program's database, an empty file, one file per
// table of ours holding that table alone (with our columns and a row), and
// the twelve data tables with one column missing from the standard-area
// table. Refused, each must stay as it is.
[[nodiscard]] QStringList MakeForeignDatabases(const QString& folder);

}  // namespace kav::test
