#pragma once
// The remote update file of the current user's prepared run: the writer
// takes the user row, the database version and the remote parameters from
// the program's state and leaves the file's path in gRemoteFilePath. The
// file's name carries the day of the user row's data date (the clock's day
// when the row has none), the day by which the file is found again.

#include <QString>
#include <cstdint>

namespace kav {

extern QString gRemoteFilePath;

[[nodiscard]] bool WriteRemoteFile40(QString& message);
[[nodiscard]] bool WriteRemoteFile50(QString& message);

// Marks the logon slot for update when it has an area row.
void MarkLogonUpdate(uint16_t& updateWord, uint16_t& statusWord, int32_t areaId);

}  // namespace kav
