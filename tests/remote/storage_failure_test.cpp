// The status check and the cancel from their window while the storage
// fails: each write or sync of a clean run in turn fails with a full disk or
// an I/O error. A row shows an outcome only when it is stored, a status file
// goes only when its outcome is stored, and the same run completes once the
// disk works again.
#include "card/areas/kav_card_session.h"
#include "card/driver/kav_carvo.h"
#include "card/qdv/kav_remote_id.h"
#include "card/remote_file/kav_remote_blocks.h"
#include "core/db/kav_db_connection.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/ui/kav_ui.h"
#include "devices/kav_sim_control.h"
#include "remote/remote_check.h"
#include "remote/rovex_run.h"
#include "remote/ui/check_list_view.h"
#include "remote/ui/remote_check_form.h"
#include "remote/ui/rovex_form.h"
#include "tests/remote/remote_check_fixture.h"
#include "tests/support/created_files_check.h"
#include "tests/support/failing_storage.h"
#include "tests/support/gui_app.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <map>

namespace kav::test {
namespace {

class RemoteStorageFailure : public RemoteCheckTest {
protected:
    void SetUp() override
    {
        RemoteCheckTest::SetUp();
        GuiApp();
        gSettings.stored.remoteCheckMode = kRemoteModeLocal;
        ASSERT_TRUE(StrToAnsiBuf(kCodePageAnsi, gSettings.stored.remoteCheckPath, m_check));
    }

    // Three pending users whose names fall between registered ones, so that
    // each journals pages of its own before the commit; applied: each has
    // its status file in the check folder.
    void PendingUsers(bool applied)
    {
        ASSERT_TRUE(SeedUsers(gDBPath, "r", 3000));
        for (const QString& name : m_names) {
            // A card of its own for each user, in the reader while its update is applied.
            CloseKey();
            char serial[17] = {};
            ASSERT_EQ(KavSimNewCard(nullptr, 0, 0, serial), KAV_SIM_OK);
            m_serial = QString::fromLatin1(serial);
            QString message;
            ASSERT_TRUE(CipherRemoteId(m_serial, m_remoteKey, message)) << message.toStdString();
            const QString file = IssueRemote(name);
            if (applied) {
                ASSERT_EQ(Apply(file, {"--status-dir", m_check}).exitCode, 0);
            }
        }
        Snapshot();
    }
    void Snapshot()
    {
        m_dbBytes = ReadAll(gDBPath);
        for (const QString& name : CheckFiles()) m_statusFiles[name] = ReadAll(QDir(m_check).filePath(name));
    }
    void Restore()
    {
        QFile::remove(gDBPath + "-journal");
        ASSERT_TRUE(WriteAll(gDBPath, m_dbBytes));
        for (const QString& name : CheckFiles()) QFile::remove(QDir(m_check).filePath(name));
        for (const auto& [name, bytes] : m_statusFiles) ASSERT_TRUE(WriteAll(QDir(m_check).filePath(name), bytes));
        QDir(RemoteFilesFolder(gDataFolder)).removeRecursively();
    }
    // The window's run over every pending user; each row's status by name.
    std::map<QString, QString> Run(int command)
    {
        TFormRemoteCheck form(command, false);
        QString error;
        EXPECT_TRUE(form.GetUserListData(error)) << error.toStdString();
        form.show();
        if (command == kRemoteCancelCommand) {
            form.findChild<QPushButton*>("Btn_SelectAll")->click();
            m_ui.service.PushAnswer(MsgOk);
        }
        m_ui.service.Clear();
        form.findChild<QPushButton*>("Btn_Exec")->click();
        EXPECT_TRUE(form.isEnabled());
        std::map<QString, QString> rows;
        for (int i = 0; i < form.Rows().Count(); ++i) {
            rows[form.Rows().Get(i).FKavUserName] = form.Rows().Get(i).FDataStatus;
        }
        m_panel = form.PanelText(1);
        return rows;
    }
    // The status file of a user, by the start of its name.
    bool HasStatusFile(const QString& name) const
    {
        for (const QString& file : CheckFiles()) {
            if (file.startsWith("KD-" + name + "-"))
                return true;
        }
        return false;
    }
    uint16_t State(const QString& name) { return IssueState(name.toLatin1().constData()); }

    const QStringList m_names{"r0100", "r1500", "r2900"};
    QByteArray m_dbBytes;
    std::map<QString, QByteArray> m_statusFiles;
    ScopedRecordingUi m_ui;
    QString m_panel;
};

TEST_F(RemoteStorageFailure, ACheckThatFailsAnywhereShowsAndSettlesOnlyWhatItStored)
{
    PendingUsers(true);
    ASSERT_EQ(CheckFiles().size(), size_t(m_names.size()));
    FailingStorage storage;
    std::map<QString, QString> rows = Run(kRemoteCheckCommand);
    for (const QString& name : m_names) {
        ASSERT_EQ(rows[name], remote_text::kDone) << name.toStdString();
    }
    ASSERT_TRUE(CheckFiles().isEmpty());
    ASSERT_GE(storage.Operations().find('S'), size_t(m_names.size())) << storage.Operations();
    storage.ForEachFailure([&] { Restore(); }, [&] { rows = Run(kRemoteCheckCommand); },
                           [&] {
                               ASSERT_TRUE(DatabaseIntact(gDBPath));
                               bool anyLeft = false;
                               for (const QString& name : m_names) {
                                   SCOPED_TRACE(name.toStdString());
                                   if (State(name) == issue_state::kPending) {
                                       anyLeft = true;
                                       EXPECT_NE(rows[name], remote_text::kDone) << "shown as stored";
                                       EXPECT_TRUE(HasStatusFile(name)) << "its status file went without its outcome";
                                   } else {
                                       EXPECT_EQ(State(name), issue_state::kIssued);
                                       EXPECT_EQ(rows[name], remote_text::kDone);
                                   }
                               }
                               if (anyLeft) {
                                   EXPECT_FALSE(m_ui.service.MessageTexts().isEmpty()) << "a failed check says so";
                                   EXPECT_FALSE(m_panel.contains("件 "))
                                       << "a count of outcomes not stored: " << m_panel.toStdString();
                                   // The disk works again: the next check settles the rest.
                                   rows = Run(kRemoteCheckCommand);
                                   for (const QString& name : m_names)
                                       EXPECT_EQ(State(name), issue_state::kIssued) << name.toStdString();
                                   EXPECT_TRUE(CheckFiles().isEmpty());
                               }
                           });
}

TEST_F(RemoteStorageFailure, ACancelThatFailsAnywhereShowsCancelledOnlyWhatItDeleted)
{
    PendingUsers(false);
    FailingStorage storage;
    std::map<QString, QString> rows = Run(kRemoteCancelCommand);
    for (const QString& name : m_names) {
        ASSERT_EQ(rows[name], remote_text::kCancelled) << name.toStdString();
        ASSERT_EQ(State(name), issue_state::kNone);
    }
    ASSERT_GE(storage.Operations().find('S'), size_t(m_names.size())) << storage.Operations();
    storage.ForEachFailure([&] { Restore(); }, [&] { rows = Run(kRemoteCancelCommand); },
                           [&] {
                               ASSERT_TRUE(DatabaseIntact(gDBPath));
                               bool anyLeft = false;
                               for (const QString& name : m_names) {
                                   SCOPED_TRACE(name.toStdString());
                                   const bool cancelled = State(name) == issue_state::kNone;
                                   EXPECT_EQ(rows[name] == remote_text::kCancelled, cancelled);
                                   anyLeft = anyLeft || !cancelled;
                               }
                               if (anyLeft) {
                                   EXPECT_FALSE(m_ui.service.MessageTexts().isEmpty()) << "a failed cancel says so";
                                   EXPECT_FALSE(m_panel.contains("件 "))
                                       << "a count of deletions not stored: " << m_panel.toStdString();
                                   rows = Run(kRemoteCancelCommand);
                                   for (const QString& name : m_names)
                                       EXPECT_EQ(State(name), issue_state::kNone) << name.toStdString();
                               } else {
                                   // Stored, whatever failed after the commit (the rebuild):
                                   // the update files still wait to be deleted.
                                   EXPECT_TRUE(m_ui.service.MessageTexts().contains(CancelOutcomeText(0)))
                                       << m_ui.service.MessageTexts().join('|').toStdString();
                               }
                           });
}

// The CSV list of remote update files (210) from its window: a row shows
// "成功" only for a user whose pending row is stored, every pending row has
// its update file and every update file its pending row, and "作成しました"
// never names a file that does not exist.
TEST_F(RemoteStorageFailure, ACsvListPassThatFailsAnywhereKeepsFilesAndRowsTogether)
{
    gRemoteMode = true;
    QStringList lines;
    for (const QString& name : m_names) {
        CloseKey();
        char serial[17] = {};
        ASSERT_EQ(KavSimNewCard(nullptr, 0, 0, serial), KAV_SIM_OK);
        RegisterUser(name, QString::fromLatin1(serial), 201, false);
        Tick();
        QStringList items(kRovexLineItemCount);
        items[0] = QString::fromLatin1(serial);
        items[1] = name;
        const char* std1[] = {"Door-A", "SUB00001", "OP01", "20301231", "110000000", "0"};
        for (int i = 0; i < 6; ++i) items[2 + i] = QString::fromLatin1(std1[i]);
        for (int i = 47; i <= 50; ++i) items[i] = QStringLiteral("1");
        lines << items.join(u',');
    }
    // The lines' area name registered first, so that the catalogue in memory
    // agrees with every copy of the file put back.
    RegisterUser("r9999", m_serial, 201, true);
    const QString list = m_dataDir.filePath("list.csv");
    ASSERT_TRUE(WriteAll(list, lines.join("\r\n").toLatin1() + "\r\n"));
    ASSERT_TRUE(SeedUsers(gDBPath, "r", 3000));
    Snapshot();
    // The pass through the window; each listed user's status.
    const auto pass = [&](std::map<QString, QString>& rows) {
        TFormRovex form;
        form.show();
        m_ui.service.PushFile(list);
        form.findChild<QAction*>("MF_FileOpen_Issue")->trigger();
        for (const char* name : {"Ed_PassS1", "Ed_PassS2"}) form.findChild<QLineEdit*>(name)->setText(kIssuer);
        for (const char* name : {"Ed_PassH1", "Ed_PassH2"}) form.findChild<QLineEdit*>(name)->setText(kOwner);
        m_ui.service.Clear();
        m_ui.service.PushAnswer(MsgNo);
        form.findChild<QPushButton*>("Btn_KeyUpdate")->click();
        EXPECT_TRUE(form.isEnabled());
        auto* view = form.findChild<CheckListView*>("ListView_Rovex");
        rows.clear();
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            rows[view->model()->index(r, 0).data().toString()] = view->model()->index(r, 3).data().toString();
        }
        return m_ui.service.MessageTexts();
    };
    const auto files = [] { return QDir(RemoteFilesFolder(gDataFolder)).entryList(QDir::Files, QDir::Name); };

    ExpectListPassKeepsFilesAndRowsTogether(
        m_names, rovex_text::kSuccess,
        {[&] { Restore(); }, pass, [&](const QString& name) { return State(name) == issue_state::kPending; }, files,
         [](const QStringList& shown) { EXPECT_FALSE(shown.isEmpty()) << "a pass that stored less says so"; }});
}

}  // namespace
}  // namespace kav::test
