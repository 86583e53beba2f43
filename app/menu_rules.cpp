/*
 * Turns the selected row into an on/off table of commands. The table starts with all commands off
 * and is returned that way when no row is selected; otherwise each command is set from the key
 * state, the serial number and the remote switch.
 */
#include "app/menu_rules.h"

namespace kav {

RowCommandStates RowCommandStatesFor(const TDataListItem* selected, bool remoteOn)
{
    RowCommandStates states{};
    if (!selected) {
        return states;
    }
    const auto set = [&states](RowCommand command, bool on) { states[static_cast<size_t>(command)] = on; };
    const bool blankSerial = selected->SerialNo().trimmed().isEmpty();
    // A NotIssued row that still carries a serial number does not count as never issued, so it
    // gets neither Update nor SpareCard.
    const bool neverIssued = selected->keyState == KeyState::NotIssued && blankSerial;
    // A NotIssuedMark row is neither issued nor never issued, so all four conditional commands
    // stay off for it.
    const bool issued = selected->keyState != KeyState::NotIssued && selected->keyState != KeyState::NotIssuedMark;
    set(RowCommand::ChangeUserName, true);
    set(RowCommand::Delete, true);
    set(RowCommand::Show, true);
    set(RowCommand::Copy, true);
    set(RowCommand::WriteToKey, true);
    set(RowCommand::Issue, true);
    set(RowCommand::Update, neverIssued);
    set(RowCommand::SpareCard, neverIssued);
    set(RowCommand::PassChange, issued);
    // Invalidation is a remote command.
    set(RowCommand::Invalidate, issued && remoteOn);
    return states;
}

}  // namespace kav
