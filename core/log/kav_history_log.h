#pragma once
// The operation history of the open database: for every area that a card or
// remote operation touches, one comma-text line, enciphered through the QDV
// under the start-up key value and appended as a fixed 500-byte record to the
// daily history file.

#include "core/users/kav_user_records.h"

#include <QFile>
#include <QString>
#include <QStringList>

namespace kav {

inline constexpr int kHistoryRecordSize = 500;

// The open daily history log (opened with the database).
extern QFile gHistoryFile;

// Opens the history log for appending, creating its folder and the file when
// missing; false when that fails. Closes a log that is open.
[[nodiscard]] bool OpenHistoryLog(const QString& path);
void CloseHistoryLog();

// The history lines of the current operation (CommandCode, gAreaTaskCodes,
// gRemoteMode) over these rows, in area order.
[[nodiscard]] QStringList BuildHistoryLines(const TKavUserRecords& rows);

// Builds the lines of the current user's rows and writes each; false when
// any line could not be written (each is still tried).
[[nodiscard]] bool BuildHistoryLine();

// The 500-byte plain record of a line: code page 932 (a character outside it
// becomes "?"), cut at a character boundary so that a zero byte always
// follows the text.
[[nodiscard]] QByteArray HistoryPlainRecord(const QString& line);

// Enciphers and appends one record; false when the log is not open, the QDV
// fails or the file cannot be written.
[[nodiscard]] bool WriteHistoryLine(const QString& line);

}  // namespace kav
