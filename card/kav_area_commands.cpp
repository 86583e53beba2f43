#include "card/kav_area_commands.h"

#include <algorithm>

#include "card/kav_card_fields.h"
#include "card/kav_carvo_state.h"
#include "card/kav_record_builders.h"
#include "core/state/card_system_config.h"

namespace kav {

uint32_t AreaCommandFor(int commandCode, uint16_t task)
{
    switch (commandCode) {
        case 210:
        case 300:
            switch (task) {
                case kTaskIssue:
                    return kAreaCmdIssue;
                case kTaskUpdate:
                    return kAreaCmdUpdate;
                case kTaskDelete:
                    return kAreaCmdDelete;
                case kTaskOwnerPassword:
                    return kAreaCmdPassChange;
                default:
                    return kAreaCmdNone;
            }
        case 303:
            return task == kTaskDelete ? kAreaCmdDelete : kAreaCmdNone;
        case 304:
        case 305:
            return kAreaCmdPassChange;
        case 306:
            return kAreaCmdIssue;
        case 307:
            switch (task) {
                case kTaskUpdate:
                    return kAreaCmdUpdate;
                case kTaskOwnerPassword:
                    return kAreaCmdPassChange;
                default:
                    return kAreaCmdNone;
            }
        case 308:
            return kAreaCmdDelete;
        case 310:
            return task == kTaskRead ? kAreaCmdRead : kAreaCmdNone;
        case 311:
            switch (task) {
                case kTaskIssue:
                    return kAreaCmdIssue;
                case kTaskUpdate:
                    return kAreaCmdUpdate;
                case kTaskClear:
                    return kAreaCmdDelete;
                default:
                    return kAreaCmdNone;
            }
        default:
            return kAreaCmdNone;
    }
}

void MakeAreaCommands(int commandCode, const std::array<uint16_t, kAreaCount>& tasks, AreaCommandArray& commands)
{
    for (int i = 0; i < kAreaCount; ++i) {
        commands[i] = AreaCommandFor(commandCode, tasks[std::size_t(i)]);
    }
}

bool HasAreaCommand(const AreaCommandArray& commands, uint32_t command)
{
    return std::find(std::begin(commands), std::end(commands), command) != std::end(commands);
}

void SetRunHeads(const AreaCommandArray& commands, int commandCode, bool fingerprintChanged,
                 QByteArrayView currentIssuer, QByteArrayView newIssuer, QByteArrayView owner)
{
    ClearRunHeads();
    if (HasAreaCommand(commands, kAreaCmdPassChange)) {
        gPassChange.head = MakePassHead(currentIssuer, newIssuer, owner);
        gPassChange.changeIssuer = commandCode == 304 ? kFlagSet : kFlagClear;
        gPassChange.changeOwner = kFlagSet;
    }
    if (HasAreaCommand(commands, kAreaCmdIssue)) {
        gIssueHead = MakePassHead(CardSystem().FactoryIssuerPassword, newIssuer, owner);
    }
    if (HasAreaCommand(commands, kAreaCmdUpdate) || fingerprintChanged) {
        gUpdateHead = MakePassHead(currentIssuer, newIssuer, owner);
    }
    if (HasAreaCommand(commands, kAreaCmdDelete)) {
        for (TKavDeleteRec& rec : gDeleteRecs) {
            SetField(rec.currentIssuer, currentIssuer);
        }
    }
    if (HasAreaCommand(commands, kAreaCmdRead)) {
        gUpdateHead = MakePassHead(currentIssuer, currentIssuer, owner);
    }
}

}  // namespace kav
