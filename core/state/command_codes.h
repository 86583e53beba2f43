#pragma once
// The main window's command codes (stored in CommandCode, read by every
// layer) and the area task codes the dialogs set per area (gAreaTaskCodes).
// The two ranges overlap on purpose: a task is named after the command that
// does the same to one area.

#include <cstdint>

namespace kav {

namespace cmd {
inline constexpr int16_t kFind = 0;
inline constexpr int16_t kDatabaseFile = 101;
inline constexpr int16_t kListUsers = 102;
inline constexpr int16_t kLogonFile = 103;
inline constexpr int16_t kLogonPass = 104;
inline constexpr int16_t kCsvIssued = 106;
inline constexpr int16_t kCsvAll = 107;
inline constexpr int16_t kUserNew = 201;
inline constexpr int16_t kUserUpdate = 202;
inline constexpr int16_t kUserShow = 203;
inline constexpr int16_t kUserDelete = 204;
inline constexpr int16_t kUserCopy = 205;
inline constexpr int16_t kUserImport = 206;
inline constexpr int16_t kUserMerge = 208;
inline constexpr int16_t kUserMultiDelete = 209;
inline constexpr int16_t kRemoteCsvIssue = 210;
inline constexpr int16_t kChangeUserName = 211;
inline constexpr int16_t kKeyIssue = 300;
inline constexpr int16_t kKeyInvalidate = 303;
inline constexpr int16_t kPassChangeIssuer = 304;
inline constexpr int16_t kPassChangeOwner = 305;
inline constexpr int16_t kContinuousIssue = 306;
inline constexpr int16_t kContinuousUpdate = 307;
inline constexpr int16_t kContinuousDelete = 308;
inline constexpr int16_t kAreaName = 309;
inline constexpr int16_t kKeyRead = 310;
inline constexpr int16_t kWriteToKey = 311;
inline constexpr int16_t kFindByKey = 312;
inline constexpr int16_t kSpareCard = 313;
inline constexpr int16_t kNoBackupMsg = 504;
inline constexpr int16_t kShowPassword = 505;
inline constexpr int16_t kRemoteCheck = 602;
inline constexpr int16_t kRemoteCancel = 603;
}  // namespace cmd

// Area tasks (gAreaTaskCodes).
inline constexpr uint16_t kTaskNothing = 300;
inline constexpr uint16_t kTaskIssue = 301;
inline constexpr uint16_t kTaskUpdate = 302;
inline constexpr uint16_t kTaskDelete = 303;
inline constexpr uint16_t kTaskIssuerPassword = 304;
inline constexpr uint16_t kTaskOwnerPassword = 305;
inline constexpr uint16_t kTaskRead = 310;
inline constexpr uint16_t kTaskClear = 311;

}  // namespace kav
