#pragma once
// The numbers with a meaning that every layer shares: the main window's
// command codes (stored in CommandCode), the area task codes the dialogs set
// per area (gAreaTaskCodes), the issue states of rows and commands and the
// card states of users (key_status). The command and task ranges overlap on
// purpose: a task is named after the command that does the same to one area.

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

// Issue states: issue_status of user and area rows (a user or area has at
// most one row per state) and, with the states only a command has, the
// state of the command in progress (gUserIssueStatus) that chooses which
// rows are read and how they are written.
namespace issue_state {
inline constexpr uint16_t kNone = 0;      // registered, never issued
inline constexpr uint16_t kFailed = 9;    // user rows only: the last remote update failed
inline constexpr uint16_t kIssued = 10;   // the data on the card
inline constexpr uint16_t kFirst = 20;    // command only: first issue of a never-issued user
inline constexpr uint16_t kConfirm = 30;  // command only: confirmation of a remote update
inline constexpr uint16_t kPending = 90;  // a remote update waiting for confirmation
inline constexpr uint16_t kAny = 999;     // command only: rows of any state are read
}  // namespace issue_state

// Card states of a user (key_status). The pending ones mark a remote update
// that waits for confirmation.
namespace key_state {
inline constexpr int16_t kNone = 0;               // never issued
inline constexpr int16_t kIssued = 1;             // issued
inline constexpr int16_t kPending = 2;            // remote first issue, or a remote password change
inline constexpr int16_t kPendingUpdate = 3;      // remote issue or update on an issued card
inline constexpr int16_t kEmpty = 4;              // issued card whose areas were all deleted
inline constexpr int16_t kPendingInvalidate = 5;  // remote invalidation; kEmpty once confirmed
inline constexpr int16_t kPendingOnEmpty = 6;     // remote issue on a card without areas
}  // namespace key_state

}  // namespace kav
