#include "core/db/kav_staged_files.h"

#include "core/db/kav_db_connection.h"
#include "platform/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <utility>
#include <vector>

namespace kav {

namespace {

const QString kSuffix = QStringLiteral(".uncommitted");

struct StagedFile {
    QString temporary;
    QString final;
    bool attached = false;  // tied to a line or a batch
};

std::vector<StagedFile> g_files;
QStringList g_unrenamed;  // committed, but the rename failed

// "<final name>.<16 hex digits>.uncommitted"
const QRegularExpression& TemporaryName()
{
    static const QRegularExpression name(QStringLiteral("\\.[0-9a-f]{16}\\.uncommitted\\z"));
    return name;
}

void Drop(const QString& temporary)
{
    QFile::remove(temporary);
    std::erase_if(g_files, [&](const StagedFile& f) { return f.temporary == temporary; });
}

void Attach(StagedFile& file)
{
    file.attached = true;
    AtBatchRollback([temporary = file.temporary] { Drop(temporary); });
}

bool Tieable()
{
    return InBatchMode() && BatchDb().InTransaction();
}

}  // namespace

bool StageFile(const QString& path, const QByteArray& content)
{
    if (!Tieable()) {
        // A file staged outside a batch goes with the next write; one left
        // loose by an earlier command that never reached its write has no row.
        DiscardStagedFiles();
    }
    // A name taken by a folder (or anything but a file) could not be given at the commit.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile()) {
        return false;
    }
    // A name of its own: a batch may stage the same final name twice.
    const QString temporary =
        path + QStringLiteral(".%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0')) + kSuffix;
    // Whole on disk before the commit counts it: its row names it as written.
    if (!platform::WriteNewFile(temporary, content)) {
        return false;
    }
    g_files.push_back({temporary, path, false});
    if (Tieable()) {
        Attach(g_files.back());
    }
    return true;
}

void DiscardStagedFiles()
{
    std::vector<QString> loose;
    for (const StagedFile& f : g_files) {
        if (!f.attached) {
            loose.push_back(f.temporary);
        }
    }
    for (const QString& temporary : loose) {
        Drop(temporary);
    }
}

StagedLeftovers SettleStagedLeftovers(const QString& folder,
                                      const std::function<bool(const QString& finalName)>& committed)
{
    StagedLeftovers settled;
    if (folder.isEmpty()) {
        return settled;
    }
    QStringList folders{folder};
    for (const QString& sub : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        folders << QDir(folder).filePath(sub);
    }
    for (const QString& dir : folders) {
        // Newest first: of several temporaries for one final name, the newest
        // is the one its rows were committed with, and it makes the others stale.
        const QFileInfoList entries =
            QDir(dir).entryInfoList({QStringLiteral("*") + kSuffix},
                                    QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System, QDir::Time);
        for (const QFileInfo& entry : entries) {
            const QString path = entry.absoluteFilePath();
            const QRegularExpressionMatch match = TemporaryName().match(entry.fileName());
            // Only names this unit gives; a file this run staged and has not yet committed stays.
            const bool ours = std::ranges::any_of(
                g_files, [&](const StagedFile& f) { return QFileInfo(f.temporary).absoluteFilePath() == path; });
            if (!match.hasMatch() || ours) {
                continue;
            }
            const QString finalName = entry.fileName().left(match.capturedStart());
            const QFileInfo target(QDir(dir).filePath(finalName));
            const bool stale = target.isFile() && target.lastModified() >= entry.lastModified();
            if (!stale && committed(finalName)) {
                if (platform::RenameDurably(path, target.absoluteFilePath())) {
                    ++settled.finished;
                } else {
                    settled.kept << path;
                }
            } else if (QFile::remove(path)) {
                ++settled.removed;
            }
        }
    }
    return settled;
}

QStringList TakeUnrenamedFiles()
{
    return std::exchange(g_unrenamed, {});
}

QString StagedFinalPath(const QString& temporary)
{
    const QRegularExpressionMatch match = TemporaryName().match(temporary);
    return match.hasMatch() ? temporary.left(match.capturedStart()) : QString();
}

namespace staged {

void AttachLoose()
{
    if (!Tieable()) {
        return;
    }
    for (StagedFile& f : g_files) {
        if (!f.attached) {
            Attach(f);
        }
    }
}

void Settle(bool committed)
{
    std::vector<StagedFile> files;
    files.swap(g_files);
    QSet<QString> renamedIn;  // the folders whose new names are synced once at the end
    for (const StagedFile& f : files) {
        // Files staged outside the batch and never tied to one of its lines
        // have no row that was committed.
        if (!committed || !f.attached) {
            QFile::remove(f.temporary);
        } else if (!platform::RenameFile(f.temporary, f.final)) {
            // Its row is stored: the file stays for the next run to name.
            g_unrenamed << f.temporary;
        } else {
            renamedIn.insert(QFileInfo(f.final).absolutePath());
        }
    }
    for (const QString& folder : renamedIn) {
        platform::SyncFolderOf(QDir(folder).filePath(QStringLiteral(".")));
    }
}

}  // namespace staged

}  // namespace kav
