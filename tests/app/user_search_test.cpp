// The main window's search over a real database with the simulated QDV:
// wildcards, the limit question, the count in the status bar.
#include "app/ui/kav_edit.h"
#include "app/ui/main_window/main_window.h"
#include "core/binding/kav_first.h"
#include "core/current_user/kav_current_user.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"
#include "platform/registry.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/main_window_open.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QPushButton>

namespace kav {
namespace {

// Opens a main window on a new database with five users for each test. Messages go to the
// recording service, which also gives the prepared answers, so no dialog waits for a person.
class UserSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::App();
        // The simulated device is set up before the libraries are loaded and the window is opened.
        ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
        ASSERT_TRUE(LoadAllKavDlls());
        window = test::OpenMainWindow(world.File("db/search.kvdb"), 3);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(window->DatabaseOpen());
        for (const char* name : {"abc", "abd", "a_b1", "axb", "zzz"}) {
            AddUser(name);
        }
        // Drops whatever was recorded while the window opened and the users were written, so the
        // tests see only the messages of their own searches.
        ui.service.Clear();
    }
    void TearDown() override
    {
        window->Item("MS_NoBackUpMsg")->setChecked(true);
        window->Item("MS_NoBackUpMsg")->trigger();
        // The window is destroyed while the libraries are still loaded, the reverse of the order
        // in SetUp.
        window.reset();
        FreeAllKavDlls();
    }

    // Writes a user through the shared current-user records and not through the window. The
    // function returns void because the ASSERT macros leave it with a plain return.
    void AddUser(const char* name)
    {
        CommandCode = 201;
        gUserIssueStatus = issue_state::kNone;
        // The records are shared by all calls, so those of the user before are cleared before the
        // next row is filled in.
        ClearCurrentUserRecords();
        QString message;
        ASSERT_TRUE(SetUserRowForOp(QString::fromUtf8(name), QString(), message)) << message.toStdString();
        ASSERT_EQ(WriteCurrentUser(message), 0) << message.toStdString();
    }

    // Works through the window's own name field and returns the names in the order of the list, so
    // the comparisons below check the order too.
    QStringList Search(const QString& name)
    {
        window->findChild<KavEdit*>("Ed_UserName")->setText(name);
        window->Search();
        QStringList names;
        for (int i = 0; i < window->UserList().Count(); ++i) {
            names << window->UserList().Get(i).UserName();
        }
        return names;
    }

    // The order of these members counts: runtime needs the path of world, so world has to be built
    // first and goes last.
    test::TempWorld world;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", world.Path()};
    ScopedRecordingUi ui;
    std::unique_ptr<TFormStavoMain> window;
};

TEST_F(UserSearchTest, WildcardsAndPlainNames)
{
    window->Item("MS_ShowCount_All")->trigger();
    EXPECT_EQ(Search("ab*"), QStringList({"abc", "abd"}));
    // "?" stands for exactly one character and "*" also for none, so "axb" matches while "abc",
    // with its b in second place, does not.
    EXPECT_EQ(Search("a?b*"), QStringList({"a_b1", "axb"}));
    EXPECT_EQ(Search("a_b*"), QStringList({"a_b1"}));  // "_" is not a wildcard
    EXPECT_EQ(Search("ABC"), QStringList({"abc"}));    // Latin case does not matter
    EXPECT_EQ(window->StatusPanelText(0), "1件");
    // None of the four searches so far came back empty, so nothing may have been reported; the
    // next one finds nobody and brings the message.
    EXPECT_TRUE(ui.service.Messages().empty());
    EXPECT_EQ(Search("nobody"), QStringList());
    EXPECT_EQ(ui.service.MessageTexts(), QStringList({"条件に合致するデータが見つかりませんでした。"}));
}

TEST_F(UserSearchTest, LimitQuestionAnsweredNoKeepsTheFirstRows)
{
    // The answer is queued beforehand because the question comes up inside Search.
    ui.service.PushAnswer(MsgNo);
    // An empty name finds all five users, but after a No only the first three are kept.
    EXPECT_EQ(Search("").size(), 3);
    ASSERT_EQ(ui.service.Messages().size(), 1u);
    EXPECT_EQ(ui.service.Messages()[0].text, "データが初期表示件数以上ありますが、このまま表示を続けますか？");
    EXPECT_EQ(ui.service.Messages()[0].defaultButton, MsgNo);
    EXPECT_EQ(window->StatusPanelText(0), "3件");
    ui.service.Clear();
    // A No is not remembered: the second search asks again, and a Yes lists all five.
    ui.service.PushAnswer(MsgYes);
    EXPECT_EQ(Search("").size(), 5);
}

}  // namespace
}  // namespace kav
