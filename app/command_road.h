#pragma once
// The common road of the main window's commands, as plain functions that any
// command handler calls:
//
//     CommandCode = code;
//     PrepareCommand(flags, selection, remoteOn)     false: stop
//     CheckBeforeCommand(flags, selection)           false: refresh, stop
//     ... show the command's dialog modally ...
//     refresh the list as the flags say (the main window's RefreshAfterCommand)
//
// The main window wraps the whole sequence in TFormStavoMain::RunCommandRoad.
// Every refusal is shown here (title "Kav Keydesk", error icon).

#include "app/command_table.h"

#include <QString>
#include <QStringList>

namespace kav {

// The row selected in the main list as the road sees it.
struct RoadSelection {
    bool selected = false;
    QString userName;  // the selected row's Kav user name
};

// Shows a refusal of the road (title "Kav Keydesk", error icon); an empty
// text shows nothing.
void ShowCommandError(const QString& text);

// gUserIssueStatus := the newest issue state of the user. An empty name takes
// the selected row's user; without a selected row that is refused.
[[nodiscard]] bool LoadSelectedUser(const RoadSelection& selection, const QString& userName);

// Clears the current user's rows, sets the flags, gCompletionText,
// gRemoteMode and the issue state of the command in CommandCode, and loads
// the selected user's issue state where the command needs it. False only when
// that load failed (its message was shown).
[[nodiscard]] bool PrepareCommand(PreparedCommand& flags, const RoadSelection& selection, bool remoteOn);

// Reads the selected user in full, reads and checks the card in the reader,
// refuses pending remote updates and logon groups outside the fixed list, and
// reads the card's area names for 310. Sets gCardKind (0 when no card was
// read) and, for 310, gKeyRegistered. Always closes the card session. False
// when a check refused (the message was shown); the flags' refresh may be
// cleared.
[[nodiscard]] bool CheckBeforeCommand(PreparedCommand& flags, const RoadSelection& selection);

// The refusal of a command on a user whose remote update is still pending;
// empty for commands that are not refused.
[[nodiscard]] QString PendingRemoteRefusal(int code);

// Whether the logon group text passes the fixed-group check: its part before
// the first ";" is empty or one of the names of the fixed list (commas and
// blanks separate names, double quotes quote; Latin letters compared without
// case).
[[nodiscard]] bool LogonGroupInFixedList(const QString& groupText, const QString& fixedList);

// Latin letters a-z folded to A-Z; every other character kept (names are
// compared so in the fixed group list).
[[nodiscard]] QString FoldLatin(const QString& text);

// The names of a fixed group list in their stored order, empty entries left out.
[[nodiscard]] QStringList FixedGroupNames(const QString& fixedList);

}  // namespace kav
