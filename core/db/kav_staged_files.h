#pragma once
// Files that go with database rows (a remote update file and its user's
// pending row): written under a temporary name beside their final one and
// given that name only once their rows are committed. A file staged inside a
// line of a batch goes with that line; one staged before its write (the card
// step of a single command comes first) goes with the next line the batch
// opens. A rolled-back line, or a batch that does not commit, removes its
// files; a program killed in between leaves only temporaries, which
// RemoveStagedLeftovers clears at the next run.

#include <QByteArray>
#include <QString>

namespace kav {

// Writes content under a temporary name beside path. False when it cannot be
// written or path is taken by something other than a file (nothing is left
// then).
[[nodiscard]] bool StageFile(const QString& path, const QByteArray& content);

// Removes the files staged outside any batch: their command stopped before
// it wrote their rows.
void DiscardStagedFiles();

// The temporaries that a killed run left in folder and in the folders
// directly below it are removed; the number removed.
[[nodiscard]] int RemoveStagedLeftovers(const QString& folder);

// The batch layer's side (kav_db_connection.cpp).
namespace staged {
// Ties the files staged outside a batch to the line just opened.
void AttachLoose();
// The batch ended: when it committed, every file tied to it gets its final
// name; every other staged file is removed.
void Settle(bool committed);
}  // namespace staged

}  // namespace kav
