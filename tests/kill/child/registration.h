#pragma once
// A user with standard area 1 and a logon area written as a registration
// writes it, for the programs of the two-writer tests.

#include "core/current_user/kav_current_user.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"

namespace kav::test {

inline int RegisterUser(const QString& name, QString& message)
{
    constexpr uint16_t kNothing = 300;
    constexpr uint16_t kIssue = 301;
    constexpr int kStd1 = 0;
    constexpr int kLogon = 4;
    ClearCurrentUserRecords();
    CommandCode = 201;
    gUserIssueStatus = 0;
    gAreaTaskCodes.fill(kNothing);
    gAreaTaskCodes[kStd1] = kIssue;
    gAreaTaskCodes[kLogon] = kIssue;
    if (!SetUserRowForOp(name, QString(), message)) {
        return 9;
    }
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        GetAreaUpdateStatus(gAreaTaskCodes[size_t(area)], slot.update, slot.status, slot.auto_);
    }
    (void)SetStdAreaRow(201, true, 1, 0, QStringLiteral("Office"), QStringLiteral("S1"), QStringLiteral("OP1"),
                        QStringLiteral("20301231"), QStringLiteral("100000000"), false, message);
    QString expiry = QStringLiteral("20301231");
    (void)SetLogonAreaRow(201, true, name, QStringLiteral("alias"), QStringLiteral("winpass"), name, QString(),
                          QStringLiteral("DOM"), QStringLiteral("group;1"), expiry, QString(), 1, message);
    return WriteCurrentUser(message);
}

}  // namespace kav::test
