#pragma once
// The main window's command codes and what each command needs before its
// dialog opens: the selected user loaded, the card checked, the list
// refreshed afterwards, remote capability, the text shown on success and the
// issue state the command starts from.

#include <QString>
#include <cstdint>
#include <optional>

namespace kav {

namespace cmd {
constexpr int16_t kFind = 0;
constexpr int16_t kDatabaseFile = 101;
constexpr int16_t kLogonFile = 103;
constexpr int16_t kLogonPass = 104;
constexpr int16_t kCsvIssued = 106;
constexpr int16_t kCsvAll = 107;
constexpr int16_t kUserNew = 201;
constexpr int16_t kUserUpdate = 202;
constexpr int16_t kUserShow = 203;
constexpr int16_t kUserDelete = 204;
constexpr int16_t kUserCopy = 205;
constexpr int16_t kUserImport = 206;
constexpr int16_t kUserMerge = 208;
constexpr int16_t kUserMultiDelete = 209;
constexpr int16_t kRemoteCsvIssue = 210;
constexpr int16_t kChangeUserName = 211;
constexpr int16_t kKeyIssue = 300;
constexpr int16_t kKeyInvalidate = 303;
constexpr int16_t kPassChangeIssuer = 304;
constexpr int16_t kPassChangeOwner = 305;
constexpr int16_t kContinuousIssue = 306;
constexpr int16_t kRemoteConfirm = 307;
constexpr int16_t kRemoteFailed = 308;
constexpr int16_t kAreaName = 309;
constexpr int16_t kKeyRead = 310;
constexpr int16_t kWriteToKey = 311;
constexpr int16_t kFindByKey = 312;
constexpr int16_t kSpareCard = 313;
constexpr int16_t kNoBackupMsg = 504;
constexpr int16_t kShowPassword = 505;
constexpr int16_t kRemoteCheck = 602;
constexpr int16_t kRemoteCancel = 603;
}  // namespace cmd

// One line of the command table.
struct CommandSpec {
    int16_t code = 0;
    bool needsUser = false;           // the selected user is read in full before the dialog
    bool loadsUser = false;           // the selected user's newest issue state is loaded
    bool cardCheck = false;           // the card in the reader is read and checked
    bool refresh = false;             // the list is updated afterwards
    bool remoteCapable = false;       // writes a remote update file while remote mode is on
    const char* completionText = "";  // UTF-8
    int issueStatus = -1;             // issue state set by the table, -1 none
};

// The line of a code; nullopt for a code outside the table.
[[nodiscard]] std::optional<CommandSpec> FindCommandSpec(int code);

// The flags a command runs with once prepared.
struct PreparedCommand {
    bool needsUser = false;
    bool cardCheck = false;
    bool refresh = false;
    bool remoteMode = false;
    bool loadSelectedUser = false;  // run LoadSelectedUser before going on
    QString completionText;
    std::optional<uint16_t> issueStatus;  // value for gUserIssueStatus from the table
};

// The table's flags for a code, given whether a row is selected and whether
// remote mode is switched on. A remote command never touches the card.
[[nodiscard]] PreparedCommand PrepareCommandFlags(int code, bool rowSelected, bool remoteOn);

// The issue state command 300 runs with after the selected user's newest
// state was loaded: a never-issued user is issued for the first time.
[[nodiscard]] uint16_t IssueStatusForFirstIssue(uint16_t loaded);

}  // namespace kav
