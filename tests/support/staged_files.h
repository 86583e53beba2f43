#pragma once
// Remote update files staged by a test that has no database of its own.

#include <QString>

namespace kav::test {

// Gives the files staged outside a batch their names, as the write of their
// command's row does: one kept line of a batch on a scratch database in
// folder.
void CommitStagedFiles(const QString& folder);

}  // namespace kav::test
