#pragma once
// Renaming and deleting a user.

#include "core/state/kav_records.h"

#include <QString>

namespace kav {

// Renames the user's row of the current issue state (0, or 10 for 10, 20, 30
// and 999), on a connection of its own, and keeps a history copy of the
// renamed row when its key_status is not 0 (a user with a card). 0, 9, or 11
// when no row of that name and state exists.
[[nodiscard]] int RenameKavUser(const QString& newName, const QString& oldName, QString& message);

// Deletes the user named in row (with its nine area ids): its area rows of the
// current issue state go by their ids (with history copies in the states 10,
// 20, 30 and 90), the history keeps the deleted user, its oldest row of that
// state goes, and a cancelled remote update (state 90) recomputes the card
// state of the rows left. 0, 1, 9, or 11 when no row was deleted.
[[nodiscard]] int DeleteKavUser(const TKavUserRow& row, QString& message);

// As DeleteKavUser, for a user whose row was replaced by a newer one of the
// same name and state (a card read back over its registered user): only the
// rows of row's user number go, with their history copy.
[[nodiscard]] int DeleteReplacedKavUser(const TKavUserRow& row, QString& message);

}  // namespace kav
