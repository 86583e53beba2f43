#include "card/areas/kav_area_commands.h"

#include <algorithm>

#include "card/records/kav_card_fields.h"
#include "card/records/kav_carvo_state.h"
#include "card/records/kav_record_builders.h"
#include "core/state/card_system_config.h"

namespace kav {

uint32_t AreaCommandFor(int commandCode, uint16_t task)
{
    switch (commandCode) {
        case cmd::kRemoteCsvIssue:
        case cmd::kKeyIssue:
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
        case cmd::kKeyInvalidate:
            return task == kTaskDelete ? kAreaCmdDelete : kAreaCmdNone;
        case cmd::kPassChangeIssuer:
        case cmd::kPassChangeOwner:
            return kAreaCmdPassChange;
        case cmd::kContinuousIssue:
            return kAreaCmdIssue;
        case cmd::kContinuousUpdate:
            switch (task) {
                case kTaskUpdate:
                    return kAreaCmdUpdate;
                case kTaskOwnerPassword:
                    return kAreaCmdPassChange;
                default:
                    return kAreaCmdNone;
            }
        case cmd::kContinuousDelete:
            return kAreaCmdDelete;
        case cmd::kKeyRead:
            return task == kTaskRead ? kAreaCmdRead : kAreaCmdNone;
        case cmd::kWriteToKey:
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
        gPassChange.changeIssuer = commandCode == cmd::kPassChangeIssuer ? kFlagSet : kFlagClear;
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
