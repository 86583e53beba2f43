#pragma once
// Files that go with database rows (a remote update file and its user's
// pending row): written under a temporary name beside their final one and
// given that name only once their rows are committed. A file staged inside a
// line of a batch goes with that line; one staged before its write (the card
// step of a single command comes first) goes with the next line the batch
// opens. A rolled-back line, or a batch that does not commit, removes its
// files. A program killed before the commit leaves temporaries without rows;
// one killed after it, temporaries whose rows were committed.
// SettleStagedLeftovers sorts them out at the next run.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace kav {

// Writes content under a temporary name beside path. False when it cannot be
// written or path is taken by something other than a file (nothing is left
// then).
[[nodiscard]] bool StageFile(const QString& path, const QByteArray& content);

// Removes the files staged outside any batch: their command stopped before
// it wrote their rows.
void DiscardStagedFiles();

// What SettleStagedLeftovers did with the temporaries it found.
struct StagedLeftovers {
    int finished = 0;  // given their final name: their rows had been committed
    int removed = 0;   // removed: no committed row, or their final file is newer
    QStringList kept;  // committed, but the rename failed: left as they are
};

// The temporaries that a killed run left in folder and in the folders
// directly below it: one whose final name committed() accepts (its rows were
// committed) gets that name, unless a file newer than it holds the name
// already; every other one is removed. Where several wait for one final
// name, the newest is the one its rows were committed with.
[[nodiscard]] StagedLeftovers SettleStagedLeftovers(const QString& folder,
                                                    const std::function<bool(const QString& finalName)>& committed);

// The temporaries whose rows were committed but that could not be given their
// final name at the commit (they are left in place for the next run); the
// list is emptied.
[[nodiscard]] QStringList TakeUnrenamedFiles();

// The final name a temporary of this unit waits for (the path given to
// StageFile); empty for any other name.
[[nodiscard]] QString StagedFinalPath(const QString& temporary);

// The batch layer's side (kav_db_connection.cpp).
namespace staged {
// Ties the files staged outside a batch to the line just opened.
void AttachLoose();
// The batch ended: when it committed, every file tied to it gets its final
// name; every other staged file is removed.
void Settle(bool committed);
}  // namespace staged

}  // namespace kav
