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

}  // namespace kav
