// The property dialog's input checks in their order, with their messages and
// the field that gets the focus.
#include "app/property/property_checks.h"
#include "tests/app/desk_fixture.h"

#include <gtest/gtest.h>
#include <functional>

namespace kav {
namespace {

// Runs the property dialog's input checks on plain records, with no dialog or widgets involved.
// Two builders return a record that passes; a case takes a new one, changes a few fields and
// compares the message and focus name that CheckPropertyInput returns. The last test calls
// CheckUserInput instead and runs on the desk fixture, because it needs a user already in the
// database. The day is fixed, so the expiry cases give the same result whenever they run.
const QDate kToday(2030, 6, 1);

// Issue of standard area 1 on a normal card, every field valid.
PropertyInput IssueStd1()
{
    PropertyInput in;
    in.command = 300;
    in.cardKind = 1;
    in.today = kToday;
    // A task of 300 leaves its area out of the run; 301 issues, 302 updates and 303 deletes. With
    // 300 in all slots the checks refuse the record, so slot 0 is raised to 301 next.
    in.tasks.fill(300);
    in.tasks[0] = 301;
    in.userName = "alice";
    // Both confirmations start equal to their passwords, so a case can clear a single one and know
    // which field has to be named.
    in.issuer = in.issuerConfirm = "issuer-01";
    in.owner = in.ownerConfirm = "owner-001";
    for (PropertyStdInput& area : in.std) {
        area.nameText = "未選択";
        area.taskText = "未選択";
        area.date = QDate(2099, 12, 31);
        area.personalKey = true;
    }
    in.std[0].nameText = "Office";
    // The position goes with the name: 1 for "Office" here, 0 with 未選択 in the case without an area
    // name.
    in.std[0].namePosition = 1;
    in.std[0].taskText = "発行";
    in.std[0].operatorId = "OP1";
    in.logonDate = QDate(2099, 12, 31);
    return in;
}

// Moves the issue from standard area 1 (slot 0) to the logon area (slot 4). User name, passwords
// and logon date carry over from IssueStd1, so those checks still pass.
PropertyInput IssueLogon()
{
    PropertyInput in = IssueStd1();
    in.tasks[0] = 300;
    in.std[0].taskText = "未選択";
    in.tasks[4] = 301;
    in.logonUser = "taro";
    in.windowsPassword = "winpass";
    in.winPassByHand = true;
    return in;
}

TEST(PropertyChecks, FirstFailureWithItsMessageAndFocus)
{
    struct Case {
        const char* what;
        std::function<void(PropertyInput&)> change;
        const char* message;  // empty: the checks pass
        const char* focus;
    };
    const Case cases[] = {
        {"valid issue", [](PropertyInput&) {}, "", ""},
        {"empty name", [](PropertyInput& in) { in.userName = "  "; }, "Kavユーザー名を入力してください。",
         "Ed_KavUserName"},
        {"nothing selected", [](PropertyInput& in) { in.tasks.fill(300); }, "実行対象エリアを選択してください。", ""},
        {"issue without confirmation", [](PropertyInput& in) { in.issuerConfirm.clear(); }, "*", "Ed_PassS2"},
        {"issue without owner", [](PropertyInput& in) { in.owner.clear(); }, "*", "Ed_PassH1"},
        {"delete asks only the issuer",
         [](PropertyInput& in) {
             // Deleting passes with the issuer's confirmation and the owner password both empty,
             // two fields that an issue insists on.
             in.tasks[0] = 303;
             in.std[0].taskText = "削除";
             in.std[0].issued = true;
             in.issuerConfirm.clear();
             in.owner.clear();
         },
         "", ""},
        {"update needs the owner but no confirmation",
         [](PropertyInput& in) {
             // Both confirmations are empty, and the focus expected is Ed_PassH2, the owner's, not
             // the issuer's Ed_PassS2.
             in.tasks[0] = 302;
             in.std[0].taskText = "更新";
             in.std[0].issued = true;
             in.issuerConfirm.clear();
             in.ownerConfirm.clear();
         },
         "*", "Ed_PassH2"},
        {"fingerprint on a normal card", [](PropertyInput& in) { in.fingerprintChecked = true; },
         "指紋認証機能に未対応の認証キーに発行しようとしています。この認証キーを使用する場合は発行データの指紋認証機能をオフ"
         "にしてください。",
         ""},
        {"no area name", [](PropertyInput& in) { in.std[0].nameText = "未選択", in.std[0].namePosition = 0; },
         "[ 標準エリア1 ]\r\nエリア名称を選択してください。", "Comb_StdArea1"},
        {"name of another area",
         [](PropertyInput& in) {
             // Copies the whole area, so areas 1 and 2 are both issued as "Office". The complaint
             // is expected on area 1, the first of the pair.
             in.std[1] = in.std[0];
             in.tasks[1] = 301;
         },
         "[ 標準エリア1 ]\r\n既に他のエリアで同じ名称が設定されています。", "Comb_StdArea1"},
        {"blank operator", [](PropertyInput& in) { in.std[0].operatorId = "   "; },
         "[ 標準エリア1 ]\r\nオペレータIDを入力してください。", "Ed_StdOpId1"},
        {"expiry yesterday", [](PropertyInput& in) { in.std[0].date = kToday.addDays(-1); },
         "[ 標準エリア1 ]\r\n有効な日付を入力してください。", "DTPicker_Std1"},
        {"expiry today", [](PropertyInput& in) { in.std[0].date = kToday; }, "", ""},
        {"no key", [](PropertyInput& in) { in.std[0].personalKey = false; },
         "[ 標準エリア1 ]\r\n一つ以上のキーを選択してください。", ""},
    };
    for (const Case& c : cases) {
        // A new record for each case keeps one case's changes out of the next.
        PropertyInput in = IssueStd1();
        c.change(in);
        CheckedPasswords passwords;
        const CheckOutcome out = CheckPropertyInput(in, passwords);
        const QString message = QString::fromUtf8(c.message);
        // A "*" is not empty, so it too demands a refusal.
        EXPECT_EQ(out.ok, message.isEmpty()) << c.what;
        // "*" accepts any text as long as there is one; the focus below is still compared exactly.
        if (message != u"*") {
            EXPECT_EQ(out.message, message) << c.what;
        } else {
            EXPECT_FALSE(out.message.isEmpty()) << c.what;
        }
        EXPECT_EQ(out.focus, QString::fromUtf8(c.focus)) << c.what;
    }
}

TEST(PropertyChecks, LogonAndExtensionAreas)
{
    struct Case {
        const char* what;
        std::function<void(PropertyInput&)> change;
        const char* message;
        const char* focus;
    };
    const Case cases[] = {
        {"valid logon", [](PropertyInput&) {}, "", ""},
        {"no logon user", [](PropertyInput& in) { in.logonUser = " "; },
         "[ ログオンエリア ]\r\nユーザー名を入力してください。", "Ed_LogonUserName"},
        {"alias with a bar", [](PropertyInput& in) { in.alias = "a|b"; },
         "[ ログオンエリア ]\r\n別名に \\ / : , ; * ? \" < > | を含める事はできません。", "Ed_LogonAlias"},
        {"group with a semicolon", [](PropertyInput& in) { in.group = "g;1"; },
         "[ ログオンエリア ]\r\nグループに“;”を設定することはできません。", "Ed_LogonGroup"},
        {"format 50, 20 + 7 wide",
         [](PropertyInput& in) {
             // 20 characters of group and 7 of function make 27, too many with format50 set. The
             // next case has the same 27, leaves format50 as built and passes.
             in.format50 = true;
             in.group = QString(20, u'g');
             in.groupFunc = "1001000";
         },
         "[ ログオンエリア ]\r\nグループと拡張機能の合計桁数が登録可能な範囲を超えています。", "Ed_LogonGroup"},
        {"format 40, 20 + 7 wide",
         [](PropertyInput& in) {
             in.group = QString(20, u'g');
             in.groupFunc = "1001000";
         },
         "", ""},
        {"bad extension function", [](PropertyInput& in) { in.groupFunc = "1x01000"; },
         "[ ログオンエリア ]\r\n拡張機能の値が不正です。。", "Ed_LogonGroupFunc"},
        {"no Windows password", [](PropertyInput& in) { in.windowsPassword.clear(); },
         "[ ログオンエリア ]\r\nWindowsパスワードを入力してください。", "Ed_WindowsPass"},
        {"kept Windows password",
         [](PropertyInput& in) {
             // An empty Windows password is accepted once winPassNoUpdate is set, even though
             // winPassByHand stays on from IssueLogon.
             in.windowsPassword.clear();
             in.winPassNoUpdate = true;
         },
         "", ""},
        {"wide extension code", [](PropertyInput& in) { in.extCode = "Ａ1"; },
         "[ ログオンエリア ]\r\n全角文字は使用できません。", "Ed_LogonExtCode"},
        {"extension file missing",
         [](PropertyInput& in) { in.tasks[7] = 301; },
         "[ 拡張エリア2 ]\r\nファイルパスを入力してください。", "Ed_Ext2File"},
        {"extension file missing in 311",
         [](PropertyInput& in) {
             // Slot 7 is extension area 2. Under command 311 the same missing file gives another
             // message and names no field to focus.
             in.command = 311;
             in.tasks[7] = 301;
         },
         "[ 拡張エリア2 ]\r\nファイルパスが指定されていないデータから書き出し発行を実行することはできません。", ""},
        {"extension kept without a file",
         [](PropertyInput& in) {
             // Index 1 of extNotUpdate and slot 7 of the tasks are the same extension area; the
             // flag lets an update go through with no file path.
             in.tasks[7] = 302;
             in.extNotUpdate[1] = true;
         },
         "", ""},
    };
    for (const Case& c : cases) {
        PropertyInput in = IssueLogon();
        c.change(in);
        CheckedPasswords passwords;
        const CheckOutcome out = CheckPropertyInput(in, passwords);
        // Passing cases show here as an empty message; ok itself is not compared in this test.
        EXPECT_EQ(out.message, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(out.focus, QString::fromUtf8(c.focus)) << c.what;
    }
}

using PropertyNameChecks = test::DeskTest;

TEST_F(PropertyNameChecks, NewUserNames)
{
    // Stored in lower case, so that the "BOB" case proves the comparison ignores case.
    AddUser("bob");
    struct Case {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"a;b", "Kavユーザー名に \\ / : , ; * ? \" < > | を含める事はできません。"},
        {"ＡＢ", ""},
        {"BOB", "既に同じKavユーザー名が登録されています。"},
        {"😀", "Kavユーザー名にUnicode文字を使用することはできません。"},
    };
    for (const Case& c : cases) {
        // Only the command and the name are filled in: CheckUserInput is expected to reach its
        // verdict on the name without areas or passwords.
        PropertyInput in;
        in.command = 201;
        in.userName = QString::fromUtf8(c.name);
        CheckedPasswords passwords;
        EXPECT_EQ(CheckUserInput(in, passwords).message, QString::fromUtf8(c.message)) << c.name;
    }
}

}  // namespace
}  // namespace kav
