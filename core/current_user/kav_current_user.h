#pragma once
// Moving the current user (the process-wide rows) between the dialogs and
// the database, the checks the dialogs make on names, and the issuer-password
// check value.

#include <QString>
#include <array>
#include <functional>

namespace kav {

// Reads the newest row of the user in the current issue state with all its
// areas into the current rows; on success gUserRowSaved takes the user row.
// Returns the database result code; the message of a failure.
[[nodiscard]] int ReadCurrentUser(const QString& userName, QString& message);

// Writes the history lines of the current operation, then the current rows.
// A history line that could not be written is reported to the administrator
// after the database write, which happens in any case. Returns the database
// result code; the message of a failure. alongside, when given, runs in the
// same transaction after the current rows' writes (the deletion of the row
// they replace): the rows and it are stored together or not at all.
[[nodiscard]] int WriteCurrentUser(QString& message, const std::function<int(QString&)>& alongside = {});

// Writes the current rows again after their write failed, without the
// history lines that the failed write already wrote.
[[nodiscard]] int WriteCurrentUserAgain(QString& message);

// The message shown when a history line could not be written.
QString HistoryWriteFailedText();

// True when no user row carries the name; false with a message otherwise.
[[nodiscard]] bool CheckKavUserNameFree(const QString& userName, QString& message);

// False, with the clashing area number (1..4), when the name equals (Latin
// letters compared without case) the name of another standard area; a name
// of blanks only never clashes.
[[nodiscard]] bool CheckStdAreaNameClash(int areaNo, int& clashingArea, const QString& name,
                                         const std::array<QString, 4>& stdNames);

// The issuer-password check value: the password (code page 932, at most 16
// bytes, zero-padded to 16) enciphered by the QDV under the start-up key
// value; its first 8 bytes as 16 upper-case hexadecimal characters. False
// when the password does not fit or the QDV fails.
[[nodiscard]] bool QdvCipherHex(const QString& issuerPassword, QString& hex);
// The same with the message of a failure (the QDV's status, or the password
// that does not fit).
[[nodiscard]] bool QdvCipherHex(const QString& issuerPassword, QString& hex, QString& message);

}  // namespace kav
