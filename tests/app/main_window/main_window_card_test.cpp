// The card commands of the main window against the simulated card system:
// the card search and its button, the spare card refusal, the reader choice.
#include "app/ui/kav_edit.h"
#include "app/ui/main_window/main_window.h"
#include "card/areas/kav_card_session.h"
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
#include "tests/support/qstring_print.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QFile>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPushButton>

namespace kav {
namespace {

// Runs the window's card commands on a simulated card and a database of its own, and reads the
// outcome from the list, the edits, the recorded messages and the simulator's journal. SetUp puts
// a card in, opens the window, then registers alice without a serial and bob with that card's. A
// command asks its questions while click() or trigger() is still running, so a test queues its
// answers beforehand and clears the recorded messages between steps.
class MainWindowCardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::App();
        ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
        char serial[17] = {};
        ASSERT_EQ(KavSimNewCard(nullptr, 0, 0, serial), KAV_SIM_OK);
        m_serial = QString::fromLatin1(serial);
        ASSERT_TRUE(LoadAllKavDlls());
        platform::RegistryKey key;
        ASSERT_TRUE(
            platform::Registry().CreateKey("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options", platform::kKeyWrite, &key));
        ASSERT_TRUE(key.WriteString("DBFile", world.File("db/card.kvdb")));
        window = std::make_unique<TFormStavoMain>();
        test::WhenModal([](QWidget* init) {
            init->findChild<QPushButton*>("Btn_OK")->click();
            test::WhenModal([](QWidget* pwForce) { pwForce->findChild<QPushButton*>("Btn_OK")->click(); });
        });
        window->show();
        QElapsedTimer timer;
        timer.start();
        // Both conditions count: the database may be open while a start dialog still shows. The 20
        // seconds only bound a start that hangs; the assertion after the loop then fails.
        while ((!window->DatabaseOpen() || QApplication::activeModalWidget()) && timer.elapsed() < 20000) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_TRUE(window->DatabaseOpen());
        AddUser("alice", QString());
        AddUser("bob", m_serial);
        ui.service.Clear();
    }
    void TearDown() override
    {
        CloseKey();
        // On a checkable action trigger() flips the state, so the item ends unchecked; it also
        // emits triggered, which setChecked() alone does not.
        window->Item("MS_NoBackUpMsg")->setChecked(true);
        window->Item("MS_NoBackUpMsg")->trigger();
        window.reset();
        FreeAllKavDlls();
    }

    // Works through the global current-user records: cleared before, so nothing of the previous
    // user slips into this row, and after, so the tests start without one. A failed ASSERT leaves
    // only this helper, not SetUp.
    void AddUser(const char* name, const QString& serial)
    {
        CommandCode = 201;
        gUserIssueStatus = issue_state::kNone;
        ClearCurrentUserRecords();
        QString message;
        ASSERT_TRUE(SetUserRowForOp(QString::fromUtf8(name), serial, message));
        ASSERT_EQ(WriteCurrentUser(message), 0) << message.toStdString();
        ClearCurrentUserRecords();
    }

    QString SelectedName() const
    {
        const auto* view = window->findChild<QAbstractItemView*>("ListView_Users");
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        return rows.isEmpty() ? QString() : window->UserList().Get(rows.first().row()).UserName();
    }

    // The order of these members matters: runtime is built from world's path, and the window,
    // declared after ui, is destroyed before the service that records its messages.
    test::TempWorld world;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", world.Path()};
    ScopedRecordingUi ui;
    std::unique_ptr<TFormStavoMain> window;
    QString m_serial;
};

TEST_F(MainWindowCardTest, CardSearchFindsTheCardsUserAndTellsWhenNoneHoldsIt)
{
    auto* button = window->findChild<QPushButton*>("Btn_KeyFind");
    EXPECT_EQ(button->text(), "認証キーで検索(&K)");
    ASSERT_TRUE(button->isEnabled());
    // Text that fits alice but not bob: finding bob shows that the card search ignores what was
    // typed, and the edit must be empty afterwards.
    window->findChild<KavEdit*>("Ed_UserName")->setText("ali");
    button->click();
    EXPECT_TRUE(ui.service.MessageTexts().isEmpty()) << ui.service.MessageTexts().join('|').toStdString();
    ASSERT_EQ(window->UserList().Count(), 1);
    EXPECT_EQ(SelectedName(), "bob");
    EXPECT_TRUE(window->findChild<KavEdit*>("Ed_UserName")->text().isEmpty());
    EXPECT_EQ(window->findChild<KavEdit*>("Ed_SerialNo")->text(), m_serial);
    EXPECT_EQ(CommandCode, 312);

    // A card nobody holds: the menu item says so.
    ASSERT_EQ(KavSimNewCard(nullptr, 0, 0, nullptr), KAV_SIM_OK);
    ui.service.Clear();
    window->Item("MK_Find")->trigger();
    EXPECT_EQ(window->UserList().Count(), 0);
    ASSERT_EQ(ui.service.MessageTexts(), QStringList{"この認証キーのデータが見つかりませんでした。"});
    EXPECT_EQ(ui.service.Messages()[0].icon, MsgIcon::Information);

    // No card: the card session's own question, cancelled.
    ASSERT_EQ(KavSimRemoveCard(), KAV_SIM_OK);
    ui.service.Clear();
    ui.service.PushAnswer(MsgCancel);
    button->click();
    EXPECT_EQ(ui.service.MessageTexts(), (QStringList{"認証キーをセットしてください。", "中止しました。"}));
}

TEST_F(MainWindowCardTest, SpareCardOnlyForAUserWithoutSerialAndReaderChoice)
{
    window->Search();
    auto* view = window->findChild<QAbstractItemView*>("ListView_Users");
    const auto select = [&](const char* name) {
        const int row = window->UserList().IndexOf(name);
        ASSERT_GE(row, 0);
        // Selects the whole row, since selectedRows() reports only rows selected in full.
        view->selectionModel()->setCurrentIndex(view->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    select("bob");
    EXPECT_FALSE(window->Item("MK_SpareCard")->isEnabled());
    select("alice");
    EXPECT_TRUE(window->Item("MK_SpareCard")->isEnabled());

    // Emptied first, so that the entry found below can only come from this menu item; the flush
    // brings it into the file before it is read.
    ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK);
    ASSERT_TRUE(window->Item("MO_SelectKeyDevice")->isEnabled());
    window->Item("MO_SelectKeyDevice")->trigger();
    ASSERT_EQ(KavSimFlushJournal(), KAV_SIM_OK);
    EXPECT_TRUE(QString::fromUtf8(test::ReadAll(world.DeviceDir() + "/journal.log")).contains("KavICCardRWSelect arg=0"));
}

}  // namespace
}  // namespace kav
