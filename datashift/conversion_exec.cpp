#include "datashift/conversion_exec.h"

#include "core/state/kav_global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

// A new database that the run could not use is taken away again, with the
// folders made for it, so a refused input file leaves nothing behind.
void RemoveNewDatabase(const QString& dbPath, const QStringList& createdFolders)
{
    QFile::remove(dbPath);
    for (const QString& folder : createdFolders) QDir().rmdir(folder);  // only when still empty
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
    const ConversionOutcome run = ConvertDbInfoFile(paths.readDb, paths.newDb, store, progress);
    if (run.fileRefused && paths.newDb)
        RemoveNewDatabase(gDBPath, createdFolders);
    outcome.completed = run.ok;
    outcome.error = run.message;
    return outcome;
}

}  // namespace kav::datashift
