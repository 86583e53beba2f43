#include "datashift/conversion_exec.h"

#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_file.h"
#include "core/db/kav_db_file_hold.h"
#include "core/state/kav_global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <optional>

namespace kav::datashift {

namespace {

struct AreaFolder {
    const char* name;
    const char16_t* failure;
};

constexpr AreaFolder kAreaFolders[] = {
    {"UserArea Files", u"ユーザーエリアファイルの格納用フォルダを作成できません。"},
    {"Ext1 Files", u"拡張エリアファイルの格納用フォルダを作成できません。"},
    {"Ext2 Files", u"拡張エリアファイルの格納用フォルダを作成できません。"},
    {"Ext3 Files", u"拡張エリアファイルの格納用フォルダを作成できません。"},
};

const QString kTargetExists = QStringLiteral("指定されたDBファイルは既に存在します。");
const QString kLeftoverStays = QStringLiteral("中断された処理の一時ファイルを削除できません。\r\n");

// The folders made for a new database that does not come to be, when still empty.
void RemoveCreatedFolders(const QStringList& createdFolders)
{
    for (const QString& folder : createdFolders) QDir().rmdir(folder);
}

// What a killed run left beside a target that does not exist: the journals of
// a database removed since (SQLite would play them into the new file) and the
// new databases nobody builds any more. False with the file that stays.
bool RemoveLeftovers(const QString& dbPath, QString& stays)
{
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString path = dbPath + QString::fromLatin1(suffix);
        if ((QFileInfo(path).isSymLink() || QFileInfo::exists(path)) && !QFile::remove(path)) {
            stays = path;
            return false;
        }
    }
    return RemoveAbandonedNewDbFiles(dbPath, stays);
}

}  // namespace

ExecOutcome ExecuteConversion(const InputPaths& paths, const NewDbOptions& options, ConversionProgress& progress)
{
    ExecOutcome outcome;
    const QString& target = paths.newDb ? paths.newDbName : paths.mergeDbName;
    const QString folder = FolderOf(target);
    const QString dbPath = folder + u'/' + FileNameOf(target);
    gDBPath = dbPath;
    QStringList createdFolders;
    // A new database is built under a temporary name and takes the target's
    // name only once it holds users: a killed run leaves no file that stops
    // the next, and a file that appeared meanwhile is never replaced.
    std::optional<NewDbFile> building;

    if (paths.newDb) {
        // The input is looked at before anything is created for it.
        if (!CheckDbInfoFile(paths.readDb, outcome.error))
            return outcome;
        // The input checks saw no such file; another run may have made it since.
        if (QFileInfo::exists(gDBPath) || QFileInfo(gDBPath).isSymLink()) {
            outcome.error = kTargetExists;
            return outcome;
        }
        if (QString stays; !RemoveLeftovers(gDBPath, stays)) {
            outcome.error = kLeftoverStays + stays;
            return outcome;
        }
        for (const AreaFolder& area : kAreaFolders) {
            const QString path = folder + u'/' + QString::fromUtf8(area.name);
            if (QFileInfo(path).isDir())
                continue;
            if (!QDir(folder).mkdir(QString::fromUtf8(area.name))) {
                outcome.error = QString::fromUtf16(area.failure);
                RemoveCreatedFolders(createdFolders);
                return outcome;
            }
            createdFolders.push_back(path);
        }
        building.emplace(gDBPath);
        int created = kDbFailed;
        if (!building->IsMade()) {
            outcome.error = ConverterDBResultText(kDbFailed, TKavResult{}, dbmsg::kAccess);
        } else {
            gDBPath = building->Path();
            created = CreateConverterDB(options, outcome.error);
        }
        if (created != kDbOk) {
            building.reset();
            gDBPath = dbPath;
            RemoveCreatedFolders(createdFolders);
            return outcome;
        }
    } else if (OpenConverterDB(outcome.error) != kDbOk) {
        return outcome;
    }

    DbConversionTarget store;
    const ConversionOutcome run = ConvertDbInfoFile(paths.readDb, store, progress);
    // The window stays open after the run: tokendesk may open the file now.
    ReleaseDbFile();
    outcome.completed = run.ok;
    outcome.error = run.message;
    if (building) {
        gDBPath = dbPath;
        // A database that holds nothing is not kept: it held nothing but what this run made.
        bool placed = false;
        if (!run.fileRefused && run.registered > 0) {
            placed = building->MoveToTarget();
            if (!placed) {
                outcome.completed = false;
                outcome.error =
                    errno == EEXIST ? kTargetExists : ConverterDBResultText(kDbFailed, TKavResult{}, dbmsg::kAccess);
            }
        }
        if (!placed) {
            building.reset();
            RemoveCreatedFolders(createdFolders);
        }
    }
    return outcome;
}

}  // namespace kav::datashift
