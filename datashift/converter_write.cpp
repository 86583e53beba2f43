#include "datashift/converter_write.h"

#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_table.h"
#include "core/users/kav_area_write.h"
#include "core/users/kav_user_write.h"
#include "datashift/converter_rows.h"

namespace kav::datashift {

namespace {

// gAutoNumbers holds the counters of user, std, logon, uarea and ext in this order.
constexpr int kUserCounter = 0;
constexpr int kStdCounter = 1;
constexpr int kLogonCounter = 2;
constexpr int kUAreaCounter = 3;
constexpr int kExtCounter = 4;

// One call of a writer takes exactly one value of its table's counter: the
// shared writers take one only where they hand out a new id.
template <typename Write>
int CountedCall(int counter, Write write)
{
    const int32_t before = gAutoNumbers[size_t(counter)];
    const int rc = write();
    gAutoNumbers[size_t(counter)] = before + 1;
    return rc;
}

// The area's row inserted, then (issued users) its history copy, which
// keeps the row's id.
template <typename Row>
int WriteArea(int (*writer)(Row&, int, int, QString&), const Row& row, int counter, int32_t& slotId,
              int issueState, QString& message)
{
    Row copy = row;
    int rc = CountedCall(counter, [&] { return writer(copy, kWriteInsert, issueState, message); });
    if (rc != kDbOk)
        return rc;
    slotId = AreaTable<Row>::Id(copy);
    if (issueState == issue_state::kIssued)
        rc = CountedCall(counter, [&] { return writer(copy, kWriteInsert, kHistoryCopy, message); });
    return rc;
}

int WriteSlot(TKavUserRecords& stored, int area, int issueState, QString& message)
{
    int32_t& slotId = stored.user.areas[area].auto_;
    if (area < kStdAreaCount)
        return WriteArea(&WriteStdRow, stored.std[area], kStdCounter, slotId, issueState, message);
    if (area == kAreaLogon)
        return WriteArea(&WriteLogonRow, stored.logon, kLogonCounter, slotId, issueState, message);
    if (area == kAreaUArea)
        return WriteArea(&WriteUAreaRow, stored.uarea, kUAreaCounter, slotId, issueState, message);
    return WriteArea(&WriteExtRow, stored.ext[area - kAreaExt1], kExtCounter, slotId, issueState, message);
}

}  // namespace

int WriteConverterRows(TKavUserRecords& stored, int issueState, QString& message)
{
    // The shared writers take the issue state of their history copies from here.
    gUserIssueStatus = uint16_t(issueState);
    for (int area = 0; area < kAreaCount; ++area) {
        if (stored.user.areas[area].update != 1)
            continue;
        const int rc = WriteSlot(stored, area, issueState, message);
        if (rc != kDbOk)
            return rc;
    }
    int rc = CountedCall(kUserCounter, [&] { return WriteUserRow(stored.user, kWriteInsert, issueState, message); });
    if (rc == kDbOk && issueState == issue_state::kIssued)
        rc = CountedCall(kUserCounter,
                         [&] { return WriteUserRow(stored.user, kWriteInsert, kHistoryCopy, message); });
    return rc;
}

}  // namespace kav::datashift
