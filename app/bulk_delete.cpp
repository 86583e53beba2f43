#include "app/bulk_delete.h"

#include "app/command_table.h"
#include "core/db/kav_db_connection.h"
#include "core/result/kav_message.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_user_admin.h"

#include <vector>

namespace kav {
namespace {

// A batch that was not committed deleted none of the users, whatever the
// deletions said one by one.
const QString kNoneDeleted = QStringLiteral("選択されたユーザーを1件も削除できませんでした。");

QString ResultText(int rc, const QString& message)
{
    QString text;
    GetDBResultText(rc, QString(), message, text);
    return text.isEmpty() ? message : text;
}

// One user inside its own savepoint: 0, or the failure's code and message.
int DeleteOne(const TDeleteDataItem& item, QString& message)
{
    TKavUserRow row;
    if (!StrToAnsiBuf(kCodePageAnsi, row.kav_username, item.userName)) {
        message = UnicodeCharMessage(QStringLiteral("Kavユーザー名"));
        return kDbFailed;
    }
    for (int area = 0; area < kAreaCount; ++area) {
        row.areas[area].auto_ = item.areaIds[static_cast<size_t>(area)];
    }
    gUserIssueStatus = item.issueStatus;
    int rc = BeginBatchItem(message);
    if (rc != kDbOk) {
        return rc;
    }
    rc = DeleteKavUser(row, message);
    QString endMessage;
    const int endRc = EndBatchItem(rc == kDbOk, endMessage);
    if (rc == kDbOk && endRc != kDbOk) {
        message = endMessage;
        rc = endRc;
    }
    return rc;
}

}  // namespace

BulkDeleteOutcome RunBulkDeletion(TDeleteDataList& list, const std::function<void()>& pump)
{
    BulkDeleteOutcome outcome;
    // The deletions keep the batch open under this command.
    CommandCode = cmd::kUserMultiDelete;
    QString message;
    int rc = BeginDBBatch(message);
    if (rc != kDbOk) {
        outcome.messages << ResultText(rc, message);
        if (InBatchMode()) {
            QString endMessage;
            if (const int endRc = EndDBBatch(endMessage); endRc != kDbOk) {
                outcome.messages << ResultText(endRc, endMessage);
            }
        }
        return outcome;
    }
    outcome.ran = true;
    std::vector<size_t> done;
    QString firstFailure;
    for (size_t i = 0; i < list.size(); ++i) {
        if (pump) {
            pump();
        }
        const TDeleteDataItem& item = list[i];
        if (!item.checked || item.Deleted()) {
            continue;
        }
        QString itemMessage;
        const int itemRc = DeleteOne(item, itemMessage);
        if (itemRc == kDbOk) {
            done.push_back(i);
        } else if (BatchLost()) {
            // The library rolled the whole transaction back: the deletions
            // before went with it and every one after would fail the same way.
            break;
        } else if (++outcome.failed == 1) {
            outcome.failedUser = item.userName;
            firstFailure = ResultText(itemRc, itemMessage);
        }
    }
    rc = EndDBBatch(message);
    if (rc != kDbOk) {
        // Nothing of the run was committed: no user is shown as deleted.
        outcome.failed = 0;
        outcome.failedUser.clear();
        outcome.messages << kNoneDeleted + QStringLiteral("\r\n\r\n") + ResultText(rc, message);
        return outcome;
    }
    if (outcome.failed > 0) {
        QString text = QStringLiteral("Kavユーザー名「%1」を削除できませんでした。").arg(outcome.failedUser);
        if (outcome.failed > 1) {
            text += QStringLiteral("（ほか%1件）").arg(outcome.failed - 1);
        }
        outcome.messages << text + QStringLiteral("\r\n\r\n") + firstFailure;
    }
    for (const size_t i : done) {
        list[i].status = QStringLiteral("削除");
    }
    outcome.deleted = static_cast<int>(done.size());
    if (!done.empty()) {
        outcome.lastDeletedRow = static_cast<int>(done.back());
        if (OptimizeDB(message) != kDbOk) {
            outcome.messages << ResultText(kDbFailed, message);
        }
    }
    return outcome;
}

}  // namespace kav
