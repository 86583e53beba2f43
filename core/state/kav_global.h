#pragma once
// Process-wide state of tokendesk that the dialogs, the card engine and the
// database layer share, and the small environment routines every program
// uses. Everything here lives on the GUI thread; nothing is locked.
//
// Every global starts zero-filled. Some are declared elsewhere, beside what
// they need: the row records (gUserRow, gUserRowSaved, gStdRows, gLogonRow,
// gUAreaRow, gExtRows, gStdAreaNameRows, gDBVersion, gSettings) in
// core/state/kav_global_rows.h, the area-name catalogue gAreaNameList in
// core/users/kav_area_catalogue.h, the batch connection gBatchDB in
// core/db/kav_db_connection.h, the history file gHistoryFile in
// core/log/kav_history_log.h, and the wait form FormWait with gWaitShown in
// core/ui_qt/wait_form.h.

#include "core/result/kav_message.h"
#include "core/state/named_codes.h"
#include "core/text/kav_text.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace kav {

inline constexpr int kAreaCount = 9;  // std1..std4, logon, uarea, ext1..ext3
inline constexpr int kExtAreaCount = 3;
inline constexpr int kStdAreaCount = 4;
inline constexpr std::size_t kExtFileBufferSize = 1329;

// Command and area tasks.
extern std::int16_t CommandCode;
extern std::array<std::uint16_t, kAreaCount> gAreaTaskCodes;
extern std::uint16_t gUserIssueStatus;
extern std::uint16_t gCardKind;  // 1 normal, 2 fingerprint sensor, 999 other
extern std::uint16_t gFingerprintAtStart;

// Contents read from the extension-area files.
extern std::array<std::array<char, kExtFileBufferSize>, kExtAreaCount> gExtFileBuffers;

// The open database.
extern QString gDBPath;
extern QString gDataFolder;
extern bool gBatchMode;
extern std::array<std::int32_t, 5> gAutoNumbers;  // user, std, logon, uarea, ext

// Start-up values (code page 932, NUL-terminated).
extern char gAdminId[9];
extern char gAdminPassword[11];
extern char gStartupKeyId[9];
extern char gQdvNo[6];  // five characters and a NUL

// Results of the last card or QDV routine; per-area results at 1 + area.
extern TKavResult gResult;
extern std::array<TKavResult, 10> gAreaResults;

// The form in front, which owns message boxes and the wait form.
extern QPointer<QObject> gActiveForm;
extern quintptr gActiveFormHandle;

extern bool gIsWow64;

// Modes and flags of the command in progress.
extern bool gRemoteMode;
extern bool gInvalidateMode;
extern QString gCompletionText;
extern bool gKeyRegistered;
extern bool gRegisteredUserEmpty;

// Parameters of the remote update file to write (code page 932).
extern char gRemoteKey[17];
extern char gRemotePassword[9];
extern char gRemoteStartDate[9];
extern char gRemoteDays[5];

// Settings and options.
extern char gFixedIssuerPassword[17];
extern bool gFixedIssuerPasswordSet;
extern QStringList gExcludeExtRegList;
extern QStringList gExcludeExtList;
extern bool gFixedGroupSet;
extern bool gRemoteCopyDated;
extern bool gUserForceDelete;
extern bool gRemoteStandAlone;
extern bool gEmgPasswordMultiDate;
extern bool gShowPassword;

// Flags the property dialog sets for the card engine.
extern bool gWinPassNoUpdate;
extern bool gWinPassAuto;
extern bool gOwnerPwForce;
extern bool gOwnerPwForceNext;
extern bool gLogonForcedChange;
extern std::array<bool, kStdAreaCount> gStdPersonalKey;

// Remembers the form in front (a form object and its native handle, both opaque here).
void SetActiveForm(QObject* form, quintptr handle);

// Clears gIsWow64: this host never runs the programs under WOW64.
void DetectOsVersion();

// Registry access masks, with the 32-bit view while gIsWow64 is set.
quint32 RegReadAccess();
quint32 RegWriteAccess();

// Refuses to start where the logon program locks the desktop or ends the
// session when the card is pulled, and when the program's own registry keys
// are missing; shows one error box and returns false then.
[[nodiscard]] bool CheckStartupEnvironment();

// Shows a folder in the desktop's file manager.
void OpenFolderInExplorer(const QString& folder);

}  // namespace kav
