#pragma once
// What a remote pass killed between its files and its commit left in the
// folder of remote update files: a temporary whose user has a committed
// pending row made on the file's day (the row a status check would settle
// with that file) is given its name; every other temporary is removed.

#include "core/db/kav_staged_files.h"

#include <QString>

namespace kav {

// Settles the temporaries under the data folder's "Remote Files". False with
// the message when the pending rows cannot be read; nothing is touched then.
[[nodiscard]] bool SettleRemoteLeftovers(const QString& dataFolder, StagedLeftovers& settled, QString& message);

// What a command says about a settlement: empty when there was nothing to
// settle. The kept files are named; their text is a warning.
[[nodiscard]] QString RemoteLeftoversText(const StagedLeftovers& settled);

// Shows RemoteLeftoversText under the program's title when there is any.
void ShowRemoteLeftovers(const StagedLeftovers& settled);

// A single command settles the leftovers before it writes its own remote
// update file (never inside a batch: the batch's own temporaries would be
// taken for leftovers) and says what it did. False with the message when the
// pending rows cannot be read.
[[nodiscard]] bool SettleRemoteLeftoversBeforeCommand(QString& message);

}  // namespace kav
