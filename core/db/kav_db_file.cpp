#include "core/db/kav_db_file.h"

#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_counters.h"
#include "core/db/kav_db_file_hold.h"
#include "core/db/kav_db_key.h"
#include "core/db/kav_db_schema.h"
#include "core/db/kav_db_settings.h"
#include "core/db/kav_db_version.h"

#include "platform/lock_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <utility>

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

// The steps that make a database in the file at path, which may exist empty.
int BuildTables(const QString& path, const TKavVersionRow& version, QString& message, int settingsStoredSize)
{
    ScopedDbPath building(path);
    return RunSteps({
        [&] { return CreateFileAndTables(path, message); },
        [&] { return WriteSettingsBlock(1, settingsStoredSize, message); },
        [&] { return WriteQdvKey(message); },
        [&] { return WriteVersion(version, message); },
        [&] { return WriteAutoNumbers(message); },
        [&] { return CheckIndexes(message); },
    });
}

const QString kNewDbMark = QStringLiteral(".creating");

}  // namespace

NewDbFile::NewDbFile(QString target) : m_target(std::move(target))
{
    // A fresh name: an flock on an existing file of that name could be a live creation's.
    do {
        m_path = m_target +
                 QStringLiteral(".%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')) +
                 kNewDbMark;
    } while (QFileInfo::exists(m_path) || QFileInfo(m_path).isSymLink());
    m_lock = std::make_unique<platform::LockFile>(m_path, platform::LockFile::Mode::TryOnce);
}

NewDbFile::~NewDbFile()
{
    if (!m_moved && m_lock->IsLocked()) {
        QFile::remove(m_path + QStringLiteral("-journal"));
        QFile::remove(m_path);
    }
}

bool NewDbFile::IsMade() const
{
    return m_lock->IsLocked();
}

bool NewDbFile::MoveToTarget()
{
    const QByteArray source = QFile::encodeName(m_path);
    const QByteArray target = QFile::encodeName(m_target);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        m_moved = true;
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
    m_moved = true;
    return true;
}

bool RemoveAbandonedNewDbFiles(const QString& target, QString& stays)
{
    const QFileInfo info(target);
    const QString name = info.fileName();
    const QDir folder = info.absoluteDir();
    static const QRegularExpression own(QStringLiteral("\\A\\.[0-9a-f]{16}\\.creating(-journal)?\\z"));
    const QString journal = QStringLiteral("-journal");
    for (const QString& entry :
         folder.entryList({name + QStringLiteral(".*") + kNewDbMark + u'*'}, QDir::Files | QDir::System)) {
        const QRegularExpressionMatch match = own.match(QStringView(entry).mid(name.size()));
        if (!match.hasMatch()) {
            continue;
        }
        const QString path = folder.filePath(entry);
        if (match.hasCaptured(1)) {
            const QString database = path.chopped(journal.size());
            if (QFileInfo::exists(database) || QFileInfo(database).isSymLink()) {
                continue;  // goes with its database
            }
            QFile::remove(path);
        } else {
            // Its creator holds the lock until it ends; a killed one holds nothing.
            const platform::LockFile probe(path, platform::LockFile::Mode::TryOnce);
            if (probe.GetState() == platform::LockFile::State::Busy) {
                continue;
            }
            QFile::remove(path + journal);
            QFile::remove(path);
            if (QFileInfo::exists(path + journal)) {
                stays = path + journal;
                return false;
            }
        }
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
            stays = path;
            return false;
        }
    }
    return true;
}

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
    NewDbFile file(target);
    if (!file.IsMade()) {
        message = dbmsg::kAccess;
        return kDbFailed;
    }
    rc = BuildTables(file.Path(), version, message, settingsStoredSize);
    if (rc == kDbOk && !file.MoveToTarget()) {
        message = dbmsg::kAccess;
        rc = kDbFailed;
    }
    if (rc != kDbOk) {
        return rc;
    }
    // The new file is this program's until it lets it go, as an opened one
    // (kav_db_file_hold.h).
    return HoldDbFile(target, message);
}

int BuildNewDB(TKavResult& result, const TKavVersionRow& version, QString& message, int settingsStoredSize)
{
    int rc = PrepareDBKey(result);
    if (rc == kDbOk) {
        rc = BuildTables(CurrentDbPath(), version, message, settingsStoredSize);
    }
    return rc == kDbOk ? HoldDbFile(CurrentDbPath(), message) : rc;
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
