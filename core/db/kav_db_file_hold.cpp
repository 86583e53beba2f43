/*
 * Turns a path into the file's device and inode, takes a lock file named after that pair, and
 * keeps it in one slot for the whole process. HoldDbFile fills the slot and ReleaseDbFile empties
 * it; asking again for the file already held returns early. A failed call leaves the slot alone,
 * so an earlier hold survives it.
 */
#include "core/db/kav_db_file_hold.h"

#include "core/db/kav_db_connection.h"
#include "platform/lock_file.h"
#include "platform/named_mutex.h"

#include <QFile>

#include <sys/stat.h>

#include <memory>

namespace kav {

namespace {

struct Hold {
    dev_t device = 0;
    ino_t inode = 0;
    std::unique_ptr<platform::LockFile> lock;
};

std::unique_ptr<Hold> g_hold;

const QString kInUse = QStringLiteral("このDBファイルは他のプログラムで使用中のため開けません。");

}  // namespace

int HoldDbFile(const QString& path, QString& message)
{
    struct stat file {};
    if (::stat(QFile::encodeName(path).constData(), &file) != 0) {
        message = dbmsg::kAccess;
        return kDbFailed;
    }
    if (g_hold && g_hold->device == file.st_dev && g_hold->inode == file.st_ino) {
        return kDbOk;
    }
    auto hold = std::make_unique<Hold>();
    hold->device = file.st_dev;
    hold->inode = file.st_ino;
    // Both numbers are written in hexadecimal: device 2049 and inode 255 give kav-db-801-ff.lock,
    // also when the file is reached through a link.
    const QString lockPath = platform::RuntimeDir() + QStringLiteral("/kav-db-%1-%2.lock")
                                                          .arg(quint64(file.st_dev), 0, 16)
                                                          .arg(quint64(file.st_ino), 0, 16);
    hold->lock = std::make_unique<platform::LockFile>(lockPath, platform::LockFile::Mode::TryOnce,
                                                      platform::LockFile::Cleanup::Remove);
    switch (hold->lock->GetState()) {
        case platform::LockFile::State::Locked:
            // Filling the slot drops the lock on the earlier file, which happens only once the new
            // lock is held.
            g_hold = std::move(hold);
            return kDbOk;
        case platform::LockFile::State::Busy:
            message = kInUse;
            return kDbFailed;
        case platform::LockFile::State::Failed:
            break;
    }
    message = dbmsg::kAccess;
    return kDbFailed;
}

void ReleaseDbFile()
{
    g_hold.reset();
}

}  // namespace kav
