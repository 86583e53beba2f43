#pragma once
// The row fillers the dialogs use: they put their input into the current
// user's rows (gUserRow, gStdRows, gLogonRow, gUAreaRow, gExtRows and the
// standard areas' name rows) together with the slot words that tell the
// database writer and the card driver what to do with each area.

#include "core/state/kav_records.h"

#include <QString>
#include <array>
#include <cstdint>

namespace kav {

// The user row for CommandCode: dates now, data and key status by command,
// the name and serial number (and their copies in the user block). A name or
// serial number that does not fit its field or is not code page 932 gives
// false with a message naming the field, and the row is left as it was.
[[nodiscard]] bool SetUserRowForOp(const QString& userName, const QString& serialNo, QString& message);

// One area slot from the area's task and CommandCode.
void GetAreaUpdateStatus(uint16_t task, uint16_t& update, uint16_t& status, int32_t areaId);

// PIN flags by operation code: (2, 2), (1, 2) or (0, 0).
void GetPinFlagsForOp(int code, int16_t& sPin, int16_t& hPin);

// The area fillers return true exactly when they set the PIN flags (setPin);
// false with a message means the operation must stop. A text that does not
// fit its field or is not code page 932 is such a stop: the message names the
// field and the area's rows are left as they were.
bool SetStdAreaRow(int code, bool setPin, int areaNo, int32_t areaNameId, const QString& areaName,
                   const QString& subcode, const QString& operatorId, const QString& expiry, const QString& keyFlags,
                   bool personalKey, QString& message);
// An empty expiry is filled with today's date, also in the caller's text.
bool SetLogonAreaRow(int code, bool setPin, const QString& userName, const QString& alias,
                     const QString& windowsPassword, const QString& fullName, const QString& comment,
                     const QString& domain, const QString& groupText, QString& expiry, const QString& pwExtCode,
                     int32_t functionFlags, QString& message);
bool SetUserAreaRow(int code, bool setPin, const QString& accountFilePath, QString& message);
// A file of 1329 bytes or more gives its area name (its first 16 bytes).
bool SetExtAreaRow(int code, bool setPin, int areaNo, const QString& filePath, QString& areaName, QString& message);

// 2 when all nine area ids are set, 0 when none is, else 1.
[[nodiscard]] int GetAreaSetState(const TKavUserRow& row);

// Nine '0'/'1' characters and back ('1' is true, anything else false).
QString BoolsToFlagText(const std::array<bool, 9>& flags);
std::array<bool, 9> FlagTextToBools(const QString& text);

}  // namespace kav
