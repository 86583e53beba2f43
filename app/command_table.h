#pragma once
// The main window's command codes and what each command needs before its
// dialog opens: the selected user loaded, the card checked, the list
// refreshed afterwards, remote capability, the text shown on success and the
// issue state the command starts from.

#include "core/state/named_codes.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace kav {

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
