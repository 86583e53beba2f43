#include "card/areas/kav_area_commands.h"

#include <gtest/gtest.h>

#include "card/records/kav_card_fields.h"
#include "card/records/kav_carvo_state.h"
#include "tests/support/packed_field.h"

namespace kav {
namespace {

TEST(AreaCommands, TableByCommandCodeAndTask)
{
    const uint16_t tasks[] = {300, 301, 302, 303, 304, 305, 310, 311};
    struct Row {
        int code;
        uint32_t expected[8];  // by the tasks above
    };
    const Row rows[] = {
        {210, {0, 2015, 2035, 3000, 0, 1001, 0, 0}},
        {300, {0, 2015, 2035, 3000, 0, 1001, 0, 0}},
        {303, {0, 0, 0, 3000, 0, 0, 0, 0}},
        {304, {1001, 1001, 1001, 1001, 1001, 1001, 1001, 1001}},
        {305, {1001, 1001, 1001, 1001, 1001, 1001, 1001, 1001}},
        {306, {2015, 2015, 2015, 2015, 2015, 2015, 2015, 2015}},
        {307, {0, 0, 2035, 0, 0, 1001, 0, 0}},
        {308, {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000}},
        {310, {0, 0, 0, 0, 0, 0, 5005, 0}},
        {311, {0, 2015, 2035, 0, 0, 0, 0, 3000}},
        {201, {0, 0, 0, 0, 0, 0, 0, 0}},
        {309, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        for (int t = 0; t < 8; ++t) {
            EXPECT_EQ(AreaCommandFor(row.code, tasks[t]), row.expected[t]) << row.code << " task " << tasks[t];
        }
    }
}

TEST(AreaCommands, HeadsFollowTheCommandsOfTheRun)
{
    AreaCommandArray commands = {2015, 1001, 0, 0, 2035, 0, 3000, 0, 0};
    SetRunHeads(commands, 300, false, "current-1", "newissuer", "owner-01");
    EXPECT_EQ(FieldText(gIssueHead.currentIssuer), "QX-PR-MT");  // blank areas carry the factory password
    EXPECT_EQ(FieldText(gIssueHead.newIssuer), "newissuer");
    EXPECT_EQ(FieldText(gIssueHead.owner), "owner-01");
    EXPECT_EQ(FieldText(gUpdateHead.currentIssuer), "current-1");
    EXPECT_EQ(FieldText(gPassChange.head.currentIssuer), "current-1");
    EXPECT_EQ(test::ByValue(gPassChange.changeIssuer), kFlagClear);
    EXPECT_EQ(test::ByValue(gPassChange.changeOwner), kFlagSet);
    for (const TKavDeleteRec& rec : gDeleteRecs) {
        EXPECT_EQ(FieldText(rec.currentIssuer), "current-1");
    }

    // Only the issuer-password change sets the issuer flag; nothing else is made.
    AreaCommandArray change = {1001, 1001, 1001, 1001, 1001, 1001, 1001, 1001, 1001};
    SetRunHeads(change, 304, false, "current-1", "newissuer", "owner-01");
    EXPECT_EQ(test::ByValue(gPassChange.changeIssuer), kFlagSet);
    EXPECT_TRUE(FieldEmpty(gIssueHead.currentIssuer));
    EXPECT_TRUE(FieldEmpty(gUpdateHead.currentIssuer));
    EXPECT_TRUE(FieldEmpty(gDeleteRecs[0].currentIssuer));

    // A changed fingerprint word needs the update head even without an update.
    SetRunHeads(change, 305, true, "current-1", "newissuer", "owner-01");
    EXPECT_EQ(FieldText(gUpdateHead.newIssuer), "newissuer");

    // A read keeps the current issuer password as the new one.
    AreaCommandArray read = {5005, 0, 0, 0, 0, 0, 0, 0, 0};
    SetRunHeads(read, 310, false, "current-1", "newissuer", "owner-01");
    EXPECT_EQ(FieldText(gUpdateHead.newIssuer), "current-1");
}

}  // namespace
}  // namespace kav
