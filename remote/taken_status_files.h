#pragma once
// A check takes each status file whose outcome it stores: inside its batch,
// before the commit, the file is renamed to a name of its own
// (TakenStatusName), which settles nothing. After the commit the taken files
// are deleted; after a rollback they get their names back. A check killed in
// between leaves taken files, which the next check sorts out by the rows:
// one whose outcome row was committed is deleted, one whose row is still the
// same pending row gets its name back, any other is deleted.
//
// All of it runs inside the check's batch (BatchDb()).

#include <QString>
#include <QStringList>

namespace kav {

namespace platform {
class ShareFolder;
}
class StatusFolderIndex;

// "yyyymmddhhmmss" of a date and time as the database stores it.
[[nodiscard]] QString DataDateStamp(const QString& stored);

// Takes the status file of the user's pending row (of data date
// pendingStamp) whose outcome (10 or 9) was just written in the batch: its
// new name, or empty when it keeps its name (then it is deleted after the
// commit, as a file that could not be taken).
[[nodiscard]] QString TakeStatusFile(platform::ShareFolder& folder, const QString& userName,
                                     const QString& pendingStamp, uint16_t outcomeState,
                                     const QString& statusName);

// Gives a taken file its name back; false with the message to show.
[[nodiscard]] bool ReturnStatusFile(platform::ShareFolder& folder, const QString& takenName,
                                    const QString& statusName, QString& message);

// Sorts out the taken files of the index's folder that an earlier check
// left; a file given its name back is added to the index. Files that cannot
// be renamed or deleted add a message to errors. False with the message when
// the rows cannot be read (nothing is touched after that).
[[nodiscard]] bool SettleTakenStatusFiles(platform::ShareFolder& folder, StatusFolderIndex& index,
                                          QStringList& errors, QString& message);

}  // namespace kav
