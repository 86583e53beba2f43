// The property dialog's rules without its widgets: task combos and the bulk
// selection, extension functions, the fixed-group choice and the extension
// file check made on showing.
#include "app/edit_rules.h"
#include "app/property/property_rules.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(PropertyRules, TaskComboItemsByCommandAndState)
{
    struct Case {
        int command;
        int state;
        QStringList items;
        bool issued;
        bool preselect;
    };
    const QStringList all{"未選択", "発行", "更新", "削除"};
    const QStringList issue{"未選択", "発行"};
    const Case cases[] = {
        {205, 1, issue, false, true},   {205, 0, issue, false, false},
        {310, 4, all, false, true},     {310, 1, all, false, false},
        {311, 2, issue, true, true},    {311, 6, issue, false, false},
        {300, 4, {"未選択", "更新", "削除"}, true, false},
        {303, 5, {"未選択", "無効化"}, true, false},
        {203, 4, all, true, false},     {203, 1, all, false, false},
        {300, 1, issue, false, true},   {300, 2, issue, false, true},
        {201, 0, issue, false, false},  {202, 3, issue, false, false},
    };
    for (const Case& c : cases) {
        const TaskComboSetup setup = TaskComboFor(c.command, c.state);
        EXPECT_EQ(setup.items, c.items) << c.command << " " << c.state;
        EXPECT_EQ(setup.issuedLabel, c.issued) << c.command << " " << c.state;
        EXPECT_EQ(setup.preselect, c.preselect) << c.command << " " << c.state;
    }
}

TEST(PropertyRules, CodesOfTheChoices)
{
    EXPECT_EQ(TaskCodeForText("発行", 300), 301);
    EXPECT_EQ(TaskCodeForText("発行", 311), 301);
    EXPECT_EQ(TaskCodeForText("発行", 205), 205);
    EXPECT_EQ(TaskCodeForText("更新", 300), 302);
    EXPECT_EQ(TaskCodeForText("無効化", 303), 303);
    EXPECT_EQ(TaskCodeForText("未選択", 300), 300);
    EXPECT_EQ(TaskColorRgb(303), 0xFFCCCCu);
    EXPECT_EQ(TaskColorRgb(302), 0xFFEECCu);
    EXPECT_EQ(TaskColorRgb(201), 0xCCEEFFu);
    EXPECT_EQ(TaskColorRgb(305), 0u);
    // An issue of an area already on the card keeps it closed except in 311;
    // an update leaves only the user area closed.
    EXPECT_FALSE(TaskOpensArea(301, 0, 300, 4));
    EXPECT_TRUE(TaskOpensArea(301, 0, 311, 4));
    EXPECT_TRUE(TaskOpensArea(302, 4, 300, 4));
    EXPECT_FALSE(TaskOpensArea(302, 5, 300, 4));
}

TEST(PropertyRules, BulkSelection)
{
    // issued, position, bulk, issue-together -> position
    EXPECT_EQ(BulkTaskIndex(300, true, 2, 0, true), 0);
    EXPECT_EQ(BulkTaskIndex(300, true, 0, 1, true), 0);
    EXPECT_EQ(BulkTaskIndex(300, true, 0, 2, false), 1);
    EXPECT_EQ(BulkTaskIndex(300, true, 0, 3, false), 2);
    EXPECT_EQ(BulkTaskIndex(300, false, 0, 1, true), 1);
    EXPECT_EQ(BulkTaskIndex(300, false, 0, 1, false), 0);
    EXPECT_EQ(BulkTaskIndex(300, false, 1, 1, false), 1);
    EXPECT_EQ(BulkTaskIndex(300, false, 1, 3, false), 1);
    EXPECT_EQ(BulkTaskIndex(300, false, 0, 2, false), 0);
    EXPECT_EQ(BulkTaskIndex(303, true, 0, 3, false), 1);
    EXPECT_EQ(BulkTaskIndex(303, false, 0, 3, true), 0);
}

TEST(PropertyRules, ExtensionFunctions)
{
    for (const char* good : {"1001000", "100A000", "1000900", "", "0"}) {
        EXPECT_TRUE(ExtFunctionsValid(good)) << good;
    }
    for (const char* bad : {"1x01000", "10002000", "1000200", "100-000"}) {
        EXPECT_FALSE(ExtFunctionsValid(bad)) << bad;
    }
    // Positions 0, 2 and 6 on, 9 at 3: three boxes, policy 9, no priority.
    GroupFuncFlags flags = ParseGroupFunc("1019001");
    EXPECT_TRUE(flags.logoffLimit && flags.nextDelete && flags.vemkaOnlyPass);
    EXPECT_FALSE(flags.keyLogoff || flags.priorityKey || flags.notUseKeyWinUser || flags.vemkaConfirmor);
    EXPECT_EQ(flags.policy, "9");
    EXPECT_EQ(GroupFuncText(flags), "1019001");
    flags = ParseGroupFunc("1100910");
    EXPECT_TRUE(flags.priorityKey && flags.notUseKeyWinUser);
    EXPECT_EQ(GroupFuncText(flags), "1100910");
    flags.policy.clear();
    EXPECT_EQ(GroupFuncText(flags).at(3), u'0');
    flags.priorityKey = false;  // the second box keeps its mark but counts no more
    EXPECT_EQ(GroupFuncText(flags).at(4), u'0');
    EXPECT_EQ(MergeGroupFunc("0000000XYZ", "1111111"), "1111111XYZ");
}

TEST(PropertyRules, FixedGroupChoiceIgnoresLatinCase)
{
    const QStringList items{"", "Sales", "Admin"};
    EXPECT_EQ(FixedGroupIndex(items, "sales"), 1);
    EXPECT_EQ(FixedGroupIndex(items, "ADMIN"), 2);
    EXPECT_EQ(FixedGroupIndex(items, ""), 0);
    EXPECT_EQ(FixedGroupIndex(items, "Other"), -1);
}

TEST(PropertyRules, CaptionsAndSuffixes)
{
    EXPECT_EQ(PropertyCaption(300, true, false), "リモート発行／更新／削除");
    EXPECT_EQ(PropertyCaption(303, true, true), "無効化");
    EXPECT_EQ(ExecButtonCaption(201, false, false), "作成(&E)");
    EXPECT_EQ(ExecButtonCaption(300, true, false), "リモート更新(&E)");
    EXPECT_EQ(ExecButtonCaption(303, true, true), "無効化(&E)");
    EXPECT_EQ(PwForceCaptionSuffix(0, ""), " - パスワード強制変更を行わない");
    EXPECT_EQ(PwForceCaptionSuffix(2, ""), " - 次回ログオン時 - パスワード強制変更を行う");
    EXPECT_EQ(PwForceCaptionSuffix(0, "20000101"), " - 次回ログオン時 - パスワード強制変更を行う");
    EXPECT_EQ(PwForceCaptionSuffix(1, "29991231"), " - パスワード強制変更を行わない");
    EXPECT_EQ(PwForceCaptionSuffix(0, "20301231"), " - パスワード強制変更を行う");
    EXPECT_EQ(PwForceCaptionSuffix(1, "2030XX31"), "");
    EXPECT_EQ(FileNameOfPath("/data/Ext1 Files/door.dat"), "door.dat");
    EXPECT_EQ(FileNameOfPath("C:\\x\\y.dat"), "y.dat");
}

TEST(PropertyRules, ExtensionFileCheckedOnShowing)
{
    test::TempWorld world;
    const QByteArray body(1329 - 16, 'd');
    const auto write = [&world](const QString& name, const QByteArray& data) {
        EXPECT_TRUE(test::WriteAll(world.File(name), data));
        return world.File(name);
    };
    const QString excluded = write("a.dat", QByteArray("BACKUP-DOOR").leftJustified(16, ' ') + body);
    const QString kept = write("b.dat", QByteArray("Office").leftJustified(16, ' ') + body);
    const QString shortFile = write("c.dat", QByteArray("Office").leftJustified(16, ' ') + body.left(body.size() - 1));
    const QString noName = write("d.dat", QByteArray(16, ' ') + body);

    EXPECT_TRUE(CheckAreaDataFile(excluded, {"backup"}).excluded);
    EXPECT_FALSE(CheckAreaDataFile(kept, {"backup"}).excluded);
    // An empty item of the list excludes nothing.
    EXPECT_FALSE(CheckAreaDataFile(kept, {"", "backup"}).excluded);
    EXPECT_TRUE(CheckAreaDataFile(world.File("none.dat"), {"backup"}).missing);
    EXPECT_EQ(CheckAreaDataFile(shortFile, {"backup"}).message, "ファイルのデータが足りません。");
    EXPECT_EQ(CheckAreaDataFile(noName, {"backup"}).message, "ファイルにエリア名称が設定されていません。");
}

TEST(PropertyRules, FilePathFieldsCountCharacters)
{
    EditState edit;
    edit.maxLength = 259;
    edit.tag = kEditTagCharCount;
    const QString path = QString(300, u'ア');  // full width, one each here
    const PasteOutcome pasted = PasteIntoEdit(edit, true, path);
    ASSERT_EQ(pasted.kind, PasteOutcome::Insert);
    EXPECT_EQ(pasted.text.size(), 259);
    edit.text = QString(258, u'a');
    EXPECT_TRUE(AcceptTypedChar(edit, U'ア'));
    edit.text += u'a';
    EXPECT_FALSE(AcceptTypedChar(edit, U'b'));
}

}  // namespace
}  // namespace kav
