#include "datashift/conversion_exec.h"

#include "core/db/kav_db_file_hold.h"
#include "core/state/kav_global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

// A new database that the run could not use or stored nothing in is taken
// away again, with the folders made for it, so that the same run can be
// started again as it was.
void RemoveNewDatabase(const QString& dbPath, const QStringList& createdFolders)
{
    if (!dbPath.isEmpty() && QFile::remove(dbPath))
        QFile::remove(dbPath + QStringLiteral("-journal"));
    for (const QString& folder : createdFolders) QDir().rmdir(folder);  // only when still empty
}

// What a killed run left beside a target that does not exist: the journals of
// a database removed since (SQLite would play them into the new file) and the
// temporary files of an interrupted creation. False with the file that stays.
bool RemoveLeftovers(const QString& dbPath, QString& stays)
{
    const QFileInfo target(dbPath);
    const QString name = target.fileName();
    const QDir folder = target.absoluteDir();
    static const QRegularExpression creating(QStringLiteral("\\.[0-9a-f]{16}\\.creating(-journal)?\\z"));
    QStringList leftovers;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) leftovers << name + QString::fromLatin1(suffix);
    for (const QString& entry : folder.entryList({name + QStringLiteral(".*.creating*")}, QDir::Files | QDir::System))
        if (creating.match(entry.mid(name.size())).hasMatch())
            leftovers << entry;
    for (const QString& leftover : leftovers) {
        const QString path = folder.filePath(leftover);
        if (QFileInfo(path).isSymLink() || QFileInfo::exists(path)) {
            if (!QFile::remove(path)) {
                stays = path;
                return false;
            }
        }
    }
    return true;
}

}  // namespace

ExecOutcome ExecuteConversion(const InputPaths& paths, const NewDbOptions& options, ConversionProgress& progress)
{
    ExecOutcome outcome;
    const QString& target = paths.newDb ? paths.newDbName : paths.mergeDbName;
    const QString folder = FolderOf(target);
    gDBPath = folder + u'/' + FileNameOf(target);
    QStringList createdFolders;

    if (paths.newDb) {
        // The input is looked at before anything is created for it.
        if (!CheckDbInfoFile(paths.readDb, outcome.error))
            return outcome;
        // The input checks saw no such file; a run killed since may have left one, or its leftovers.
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
                RemoveNewDatabase(QString(), createdFolders);
                return outcome;
            }
            createdFolders.push_back(path);
        }
        if (CreateConverterDB(options, outcome.error) != kDbOk) {
            RemoveNewDatabase(QString(), createdFolders);
            return outcome;
        }
    } else if (OpenConverterDB(outcome.error) != kDbOk) {
        return outcome;
    }

    DbConversionTarget store;
    const ConversionOutcome run = ConvertDbInfoFile(paths.readDb, store, progress);
    // The window stays open after the run: tokendesk may open the file now.
    ReleaseDbFile();
    // It held nothing but what this run made.
    if (paths.newDb && (run.fileRefused || run.registered == 0))
        RemoveNewDatabase(gDBPath, createdFolders);
    outcome.completed = run.ok;
    outcome.error = run.message;
    return outcome;
}

}  // namespace kav::datashift
