#pragma once
// Deleting the checked users of the bulk-deletion list in one batch
// transaction, one savepoint per user: a user whose deletion fails is rolled
// back alone and the run goes on, and users are marked deleted only once the
// batch has committed.

#include "app/delete_list.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kav {

struct BulkDeleteOutcome {
    bool ran = false;          // the batch opened
    int deleted = 0;           // users deleted and committed (marked "削除")
    int lastDeletedRow = -1;   // row of the last of them
    int failed = 0;            // users whose deletion was rolled back
    QString failedUser;        // the first of them
    QStringList messages;      // messages to show, in order (error icon)
};

// Deletes every checked row not yet deleted, in list order, under command
// 209. `pump` runs before each user (messages, the wait cursor).
[[nodiscard]] BulkDeleteOutcome RunBulkDeletion(TDeleteDataList& list, const std::function<void()>& pump);

}  // namespace kav
