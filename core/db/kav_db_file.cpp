#include "core/db/kav_db_file.h"

#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_counters.h"
#include "core/db/kav_db_file_hold.h"
#include "core/db/kav_db_key.h"
#include "core/db/kav_db_schema.h"
#include "core/db/kav_db_settings.h"
#include "core/db/kav_db_version.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <initializer_list>

namespace kav {

namespace {

// The tables, in a connection that creates the file.
int CreateFileAndTables(const QString& path, QString& message)
{
    SqliteDb db;
    if (!db.Open(path, SqliteDb::OpenMode::Create)) {
        message = dbmsg::kAccess;
        return kDbFailed;
    }
    int result = SetNewDBPragmas(db, message);
    if (result == kDbOk) {
        result = CreateDataTables(db, message);
    }
    if (!db.Close() && result == kDbOk) {
        message = dbmsg::kRelease;
        result = kDbFailed;
    }
    return result;
}

// Moves the finished file to its name, never over an existing file.
bool MoveIntoPlace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the exclusive rename: a hard link fails on an existing target too.
    if (::link(source.constData(), target.constData()) != 0) {
        return false;
    }
    ::unlink(source.constData());
    return true;
}

// Runs the steps in order and stops at the first that fails.
int RunSteps(std::initializer_list<std::function<int()>> steps)
{
    for (const auto& step : steps) {
        const int rc = step();
        if (rc != kDbOk) {
            return rc;
        }
    }
    return kDbOk;
}

void RemoveFileSet(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
}

}  // namespace

int CreateNewDB(TKavResult& result, const TKavVersionRow& version, QString& message, int settingsStoredSize)
{
    int rc = PrepareDBKey(result);
    if (rc != kDbOk) {
        return rc;
    }
    const QString target = CurrentDbPath();
    if (QFileInfo::exists(target)) {
        message = dbmsg::kCreateTables;
        return kDbFailed;
    }
    // A fresh name beside the target; SQLite creates the file with the usual permissions.
    QString temporary;
    do {
        temporary =
            target +
            QStringLiteral(".%1.creating").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    } while (QFileInfo::exists(temporary));
    {
        ScopedDbPath building(temporary);
        rc = RunSteps({
            [&] { return CreateFileAndTables(temporary, message); },
            [&] { return WriteSettingsBlock(1, settingsStoredSize, message); },
            [&] { return WriteQdvKey(message); },
            [&] { return WriteVersion(version, message); },
            [&] { return WriteAutoNumbers(message); },
            [&] { return CheckIndexes(message); },
        });
    }
    if (rc == kDbOk && !MoveIntoPlace(temporary, target)) {
        message = dbmsg::kAccess;
        rc = kDbFailed;
    }
    if (rc != kDbOk) {
        RemoveFileSet(temporary);
        return rc;
    }
    // The new file is this program's until it lets it go, as an opened one
    // (kav_db_file_hold.h).
    return HoldDbFile(target, message);
}

int OpenDB(TKavResult& result, TKavVersionRow& version, QString& message)
{
    const int rc = RunSteps({
        [&] { return HoldDbFile(CurrentDbPath(), message); },
        // Nothing is written into a file before it is known to be one of ours.
        [&] { return CheckOwnDatabase(message); },
        [&] { return PrepareDBKey(result); },
        [&] { return CheckQdvKey(message); },
        [&] { return ReadVersion(version, message); },
        [&] { return ReadAutoNumbers(message); },
        [&] { return ReadSettings(message); },
    });
    if (rc != kDbOk) {
        ReleaseDbFile();  // a failed opening holds nothing
    }
    return rc;
}

}  // namespace kav
