#include "card/driver/kav_result_rows.h"

#include "card/areas/kav_area_commands.h"
#include "core/state/command_captions.h"
#include "core/state/named_codes.h"

namespace kav {
namespace {

void RollBack(ResultSlot& slot, const ResultSlot& saved, int commandCode, bool firstIssue)
{
    if (slot.status == kSlotIssue) {
        if (slot.areaId == 0) {
            slot.update = 0;
            slot.status = 0;
        } else if (commandCode == cmd::kWriteToKey) {
            // Written to the card again from its row: the row stays as it is.
        } else if (firstIssue) {
            // The user's rows become issued rows: the area goes along as
            // registered data that is not on the card.
            slot.status = kSlotInsert;
        } else {
            // The area stays registered as it was; nothing of it is on the card.
            slot.update = 0;
            slot.status = saved.status;
        }
    } else if (slot.status == kSlotUpdate || slot.status == kSlotDelete) {
        slot.update = 0;
        slot.status = saved.status;
    }
}

}  // namespace

ResultFill FillResultRows(const std::array<ResultArea, kAreaCount>& areas, ResultUserState& user,
                          const ResultUserState& saved, int commandCode, bool pwCheckMode, bool firstIssue)
{
    ResultFill fill;
    for (int i = 0; i < kAreaCount; ++i) {
        const ResultArea& area = areas[std::size_t(i)];
        ResultSlot& slot = user.areaSlots[std::size_t(i)];
        if (slot.update != 1 || area.task == kTaskNothing) {
            continue;
        }
        const bool hasFailure = area.result.Failed();
        ResultRow row{i, area.name, {}, {}};
        if (pwCheckMode && slot.status == kSlotIssue && !hasFailure) {
            // The pre-check only looks at areas already on the card; an area to be issued is not shown.
        } else if (hasFailure) {
            row.status = QStringLiteral("失敗");
            row.message = ResultMessageText(area.result);
            fill.failed = true;
        } else if (fill.failed) {
            row.status = QStringLiteral("中止");
        } else if (area.outcome == AreaOutcome::Succeeded) {
            row.status = QStringLiteral("成功");
            fill.succeeded = true;
        }
        // No row: nothing of this area reached the card and nothing failed before it
        // (it did not call for a card write, or the password pre-check stopped first).
        if (!row.status.isEmpty()) {
            fill.rows.push_back(row);
        }
        if (fill.failed) {
            RollBack(slot, saved.areaSlots[std::size_t(i)], commandCode, firstIssue);
            if (user.keyStatus == key_state::kEmpty) {
                user.keyStatus = saved.keyStatus;
                user.fingerprint = saved.fingerprint;
            }
        }
    }
    if (fill.failed) {
        if (user.keyStatus == key_state::kEmpty) {
            user.keyStatus = saved.keyStatus;
        }
        if (!fill.succeeded) {
            user.keyStatus = saved.keyStatus;
            user.issueStatus = saved.issueStatus;
        }
    }
    return fill;
}

QString ResultMessageText(const TKavResult& result)
{
    QString message;
    GetErrorMessage(result, message);
    const qsizetype lineBreak = message.indexOf(QStringLiteral("\r\n"));
    if (lineBreak >= 0) {
        message.replace(lineBreak, 4, QStringLiteral(" "));
    }
    return message;
}

QString ResultCaption(int commandCode, bool remoteMode, const QString& current)
{
    switch (commandCode) {
        case cmd::kKeyIssue:
            return remoteMode ? QStringLiteral("リモート発行／更新／削除") : QStringLiteral("発行／更新／削除");
        case cmd::kKeyInvalidate:
        case cmd::kPassChangeIssuer:
        case cmd::kPassChangeOwner:
        case cmd::kContinuousIssue:
        case cmd::kContinuousUpdate:
        case cmd::kContinuousDelete:
        case cmd::kKeyRead:
            return CardCommandName(commandCode, remoteMode);
        default:
            return current;
    }
}

}  // namespace kav
