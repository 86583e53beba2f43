// The remote menu's batch commands (the CSV list of remote update files, the
// status check and its cancel), and a remote first issue with the check that
// confirms it, from the main window while the storage fails: each write or sync of a clean run in turn fails
// with a full disk or an I/O error. A row shows an outcome only when it is
// stored, a status file goes only when its outcome is stored, a pending row
// keeps its update file, the run ends with a failure message, and the same
// command completes once the disk works again.
#include "card/remote_file/kav_remote_blocks.h"
#include "card/remote_file/kav_remote_write.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_catalogue.h"
#include "devices/kav_sim_control.h"
#include "remote/remote_check.h"
#include "remote/rovex_rules.h"
#include "remote/rovex_run.h"
#include "remote/ui/check_list_view.h"
#include "remote/ui/remote_check_form.h"
#include "tests/app/desk_fixture.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/card_menu_fixture.h"
#include "tests/support/created_files_check.h"
#include "tests/support/failing_storage.h"
#include "tests/support/kavsim_run.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <algorithm>
#include <cstring>
#include <map>

namespace kav::test {
namespace {

class RemoteStorageMenuTest : public CardMenuTest {
protected:
    void SetUp() override
    {
        StartOnNewDatabase();
        m_check = world.File("check");
        ASSERT_TRUE(QDir().mkpath(m_check));
        SetLocalCheckFolder(m_check);
    }

    // Three users, each issued to a card of its own and then given a remote
    // password change through the menu, between many registered users so that
    // each journals pages of its own before the commit; applied: the user's
    // PC applied the update to the card and left its status file.
    void PendingUsers(bool applied)
    {
        for (const QString& name : m_names) {
            RegisterOfficeUser(name);
            const QString serial = NewCard();
            IssueThroughMenu(name);
            Item("MR_RemoteOn")->trigger();
            Select(name);
            gRemoteFilePath.clear();
            RemotePassChange("MK_PassChange_H");
            Item("MR_RemoteOn")->trigger();
            ASSERT_EQ(IssueState(name), issue_state::kPending) << ui.service.MessageTexts().join('|').toStdString();
            m_updateFiles[name] = gRemoteFilePath;
            if (applied) {
                ASSERT_EQ(KavSimInsertCard(serial.toLatin1().constData()), KAV_SIM_OK);
                const KavsimRun run = RunKavsim({"remote", "apply", gRemoteFilePath, "--status-dir", m_check});
                ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
            }
        }
        ASSERT_TRUE(SeedUsers(gDBPath, "r", 3000));
        Snapshot();
    }
    void Snapshot()
    {
        m_db = ReadAll(gDBPath);
        m_files = FilesOf({m_check, RemoteFilesFolder(gDataFolder)});
    }
    // Every file of the folders, by path.
    static std::map<QString, QByteArray> FilesOf(const QStringList& folders)
    {
        std::map<QString, QByteArray> files;
        for (const QString& folder : folders) {
            for (const QString& name : QDir(folder).entryList(QDir::Files)) {
                const QString path = QDir(folder).filePath(name);
                files[path] = ReadAll(path);
            }
        }
        return files;
    }
    // The database and the folders as they were (same file: the window holds it).
    void Restore()
    {
        QFile::remove(gDBPath + "-journal");
        ASSERT_TRUE(WriteAll(gDBPath, m_db));
        for (const auto& [path, bytes] : FilesOf({m_check, RemoteFilesFolder(gDataFolder)})) QFile::remove(path);
        for (const auto& [path, bytes] : m_files) ASSERT_TRUE(WriteAll(path, bytes));
    }
    // The status check or the cancel of every pending user through its item;
    // each row's status by name.
    std::map<QString, QString> Run(const char* item)
    {
        std::map<QString, QString> rows;
        WhenModalOf("kav::TFormRemoteCheck", [&](QWidget* dialog) {
            auto* form = static_cast<TFormRemoteCheck*>(dialog);
            if (std::strcmp(item, "MR_MultiDelete") == 0) {
                form->findChild<QPushButton*>("Btn_SelectAll")->click();
                ui.service.PushAnswer(MsgOk);
            }
            form->findChild<QPushButton*>("Btn_Exec")->click();
            EXPECT_TRUE(form->isEnabled());
            for (int i = 0; i < form->Rows().Count(); ++i) {
                rows[form->Rows().Get(i).FKavUserName] = form->Rows().Get(i).FDataStatus;
            }
            m_panel = form->PanelText(1);
            form->reject();
        });
        ui.service.Clear();
        Item(item)->trigger();
        return rows;
    }
    bool HasStatusFile(const QString& name) const
    {
        const QStringList files = QDir(m_check).entryList(QDir::Files);
        return std::any_of(files.begin(), files.end(),
                           [&](const QString& file) { return file.startsWith("KD-" + name + "-"); });
    }
    // A run that stored less than all ends with a failure message and no count of what it did not store.
    void ExpectFailureShown()
    {
        ASSERT_FALSE(ui.service.Messages().empty()) << "a failed run says so";
        EXPECT_EQ(ui.service.Messages().back().icon, MsgIcon::Error)
            << ui.service.MessageTexts().join('|').toStdString();
        EXPECT_FALSE(m_panel.contains("件 ")) << "a count of outcomes not stored: " << m_panel.toStdString();
    }

    const QStringList m_names{"r0100", "r1500", "r2900"};
    QString m_check;
    std::map<QString, QString> m_updateFiles;
    QByteArray m_db;
    std::map<QString, QByteArray> m_files;
    QString m_panel;
};

TEST_F(RemoteStorageMenuTest, ACheckThatFailsAnywhereShowsAndSettlesOnlyWhatItStored)
{
    PendingUsers(true);
    ASSERT_EQ(QDir(m_check).entryList(QDir::Files).size(), m_names.size());
    FailingStorage storage;
    std::map<QString, QString> rows = Run("MR_MultiCheck");
    for (const QString& name : m_names) {
        ASSERT_EQ(rows[name], remote_text::kDone) << name.toStdString();
        ASSERT_EQ(IssueState(name), issue_state::kIssued);
    }
    ASSERT_TRUE(QDir(m_check).entryList(QDir::Files).isEmpty());
    ASSERT_GE(storage.Operations().find('S'), size_t(m_names.size())) << storage.Operations();
    storage.ForEachFailure([&] { Restore(); }, [&] { rows = Run("MR_MultiCheck"); },
                           [&] {
                               ASSERT_TRUE(DatabaseIntact(gDBPath));
                               bool anyLeft = false;
                               for (const QString& name : m_names) {
                                   SCOPED_TRACE(name.toStdString());
                                   if (IssueState(name) == issue_state::kPending) {
                                       anyLeft = true;
                                       EXPECT_NE(rows[name], remote_text::kDone) << "shown as stored";
                                       EXPECT_TRUE(HasStatusFile(name)) << "its status file went without its outcome";
                                       EXPECT_TRUE(QFile::exists(m_updateFiles[name]));
                                   } else {
                                       EXPECT_EQ(IssueState(name), issue_state::kIssued);
                                       EXPECT_EQ(rows[name], remote_text::kDone);
                                   }
                               }
                               if (anyLeft) {
                                   ExpectFailureShown();
                                   // The disk works again: the next check settles the rest.
                                   rows = Run("MR_MultiCheck");
                                   for (const QString& name : m_names)
                                       EXPECT_EQ(IssueState(name), issue_state::kIssued) << name.toStdString();
                                   EXPECT_TRUE(QDir(m_check).entryList(QDir::Files).isEmpty());
                               }
                           });
}

TEST_F(RemoteStorageMenuTest, ACancelThatFailsAnywhereShowsCancelledOnlyWhatItDeleted)
{
    PendingUsers(false);
    FailingStorage storage;
    std::map<QString, QString> rows = Run("MR_MultiDelete");
    for (const QString& name : m_names) {
        ASSERT_EQ(rows[name], remote_text::kCancelled) << name.toStdString();
        ASSERT_NE(IssueState(name), issue_state::kPending);
    }
    ASSERT_GE(storage.Operations().find('S'), size_t(m_names.size())) << storage.Operations();
    storage.ForEachFailure([&] { Restore(); }, [&] { rows = Run("MR_MultiDelete"); },
                           [&] {
                               ASSERT_TRUE(DatabaseIntact(gDBPath));
                               bool anyLeft = false;
                               for (const QString& name : m_names) {
                                   SCOPED_TRACE(name.toStdString());
                                   const bool cancelled = IssueState(name) != issue_state::kPending;
                                   EXPECT_EQ(rows[name] == remote_text::kCancelled, cancelled);
                                   if (!cancelled) {
                                       anyLeft = true;
                                       EXPECT_TRUE(QFile::exists(m_updateFiles[name])) << "pending without its file";
                                   }
                               }
                               if (anyLeft) {
                                   ExpectFailureShown();
                                   rows = Run("MR_MultiDelete");
                                   for (const QString& name : m_names)
                                       EXPECT_NE(IssueState(name), issue_state::kPending) << name.toStdString();
                               }
                           });
}

// The CSV list: a row shows "成功" only for a user whose pending row is
// stored, every pending row has its update file and every update file its
// pending row, and "作成しました" never names a file that does not exist.
TEST_F(RemoteStorageMenuTest, ACsvListPassThatFailsAnywhereKeepsFilesAndRowsTogether)
{
    // The item is offered for an issued user in remote mode.
    RegisterOfficeUser("issued");
    IssueThroughMenu("issued");
    Item("MR_RemoteOn")->trigger();
    const QString list = WriteOfficeList(m_names);
    ASSERT_TRUE(SeedUsers(gDBPath, "r", 3000));
    Snapshot();
    // The pass through the item; each listed user's status and the messages.
    const auto pass = [&](std::map<QString, QString>& rows) {
        rows = RunListPass(list, "issued");
        return ui.service.MessageTexts();
    };
    const auto files = [] {
        return QDir(RemoteFilesFolder(gDataFolder)).entryList({"KD-r*"}, QDir::Files, QDir::Name);
    };

    ExpectListPassKeepsFilesAndRowsTogether(
        m_names, rovex_text::kSuccess,
        {[&] { Restore(); }, pass, [&](const QString& name) { return IssueState(name) == issue_state::kPending; },
         files, [&](const QStringList& shown) {
             ASSERT_FALSE(ui.service.Messages().empty()) << "a pass that stored less says so";
             EXPECT_EQ(ui.service.Messages().back().icon, MsgIcon::Error) << shown.join('|').toStdString();
         }});
}

// A remote first issue that leaves the registered logon area "未選択", while
// each write or sync fails in turn: first of the issue (the user is pending
// with its update file exactly when it was said so), then of the check that
// confirms it (the user is issued with one issued row per area and its status
// file gone, or still pending with its status file). The user opens after
// every failure, and the command completes once the disk works again.
TEST_F(RemoteStorageMenuTest, AFirstIssueLeavingAnAreaOutTellsTheTruthWhenTheDiskFails)
{
    const QString name = m_names[0];
    const QString serial = NewCard();
    RegisterOfficeUser(name, serial);
    const auto issue = [&] {
        Item("MR_RemoteOn")->trigger();
        Select(name);
        WhenModalOf("kav::TFormProperty", [&](QWidget* dialog) {
            auto* logon = dialog->findChild<QComboBox*>("Comb_TaskLogonArea");
            logon->setCurrentIndex(logon->findText(QStringLiteral("未選択")));
            emit logon->activated(logon->currentIndex());
            for (const char* edit : {"Ed_PassS1", "Ed_PassS2"}) dialog->findChild<QLineEdit*>(edit)->setText(kMenuIssuer);
            for (const char* edit : {"Ed_PassH1", "Ed_PassH2"}) dialog->findChild<QLineEdit*>(edit)->setText(kMenuOwner);
            WhenModalOf("kav::TFormRemote",
                        [](QWidget* remote) { remote->findChild<QPushButton*>("Btn_OK")->click(); });
            ui.service.PushAnswer(MsgNo);
            dialog->findChild<QPushButton*>("Btn_Exec")->click();
            if (dialog->isVisible()) {
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        ui.service.Clear();
        Item("MK_Issue")->trigger();
        Item("MR_RemoteOn")->trigger();
        return ui.service.MessageTexts();
    };
    const auto opens = [&] {
        bool opened = false;
        Select(name);
        WhenModalOf("kav::TFormProperty", [&](QWidget* dialog) {
            opened = true;
            static_cast<QDialog*>(dialog)->reject();
        });
        ui.service.Clear();
        Item("MU_Show")->trigger();
        return opened && ui.service.MessageTexts().isEmpty();
    };
    // Rows of the user's two areas that are not issued rows.
    const auto otherRows = [&] {
        return Value(QStringLiteral("SELECT (SELECT COUNT(*) FROM std_tbl WHERE std_issue_status<>10 AND std_auto=(SELECT "
                                    "MAX(std1_auto) FROM user_tbl WHERE kav_username=:kav_username))+(SELECT COUNT(*) "
                                    "FROM logon_tbl WHERE logon_issue_status<>10 AND logon_auto=(SELECT MAX(logon_auto) "
                                    "FROM user_tbl WHERE kav_username=:kav_username))"),
                     name);
    };
    const auto updateFiles = [] { return QDir(RemoteFilesFolder(gDataFolder)).entryList(QDir::Files); };
    Snapshot();
    {
        FailingStorage storage;
        QStringList shown = issue();
        ASSERT_EQ(IssueState(name), issue_state::kPending) << shown.join('|').toStdString();
        storage.ForEachFailure([&] { Restore(); }, [&] { shown = issue(); },
                               [&] {
                                   ASSERT_TRUE(DatabaseIntact(gDBPath));
                                   const bool stored = IssueState(name) == issue_state::kPending;
                                   EXPECT_EQ(shown.value(0).startsWith("リモート更新ファイルを作成しました。"), stored)
                                       << shown.join('|').toStdString();
                                   EXPECT_EQ(updateFiles().size(), stored ? 1 : 0);
                                   EXPECT_TRUE(opens());
                                   if (!stored) {
                                       shown = issue();
                                       EXPECT_EQ(IssueState(name), issue_state::kPending);
                                   }
                               });
    }
    Restore();
    ASSERT_FALSE(issue().isEmpty());
    ASSERT_EQ(IssueState(name), issue_state::kPending);
    ASSERT_EQ(KavSimInsertCard(serial.toLatin1().constData()), KAV_SIM_OK);
    const KavsimRun applied = RunKavsim({"remote", "apply", gRemoteFilePath, "--status-dir", m_check});
    ASSERT_EQ(applied.exitCode, 0) << applied.out.toStdString() << applied.err.toStdString();
    Snapshot();
    FailingStorage storage;
    std::map<QString, QString> rows = Run("MR_MultiCheck");
    ASSERT_EQ(rows[name], remote_text::kDone);
    ASSERT_EQ(otherRows(), 0);
    storage.ForEachFailure([&] { Restore(); }, [&] { rows = Run("MR_MultiCheck"); },
                           [&] {
                               ASSERT_TRUE(DatabaseIntact(gDBPath));
                               const bool confirmed = IssueState(name) == issue_state::kIssued;
                               EXPECT_EQ(rows[name] == remote_text::kDone, confirmed);
                               EXPECT_EQ(HasStatusFile(name), !confirmed);
                               if (!confirmed) {
                                   ExpectFailureShown();
                               }
                               EXPECT_TRUE(opens());
                               if (!confirmed) {
                                   rows = Run("MR_MultiCheck");
                                   EXPECT_EQ(IssueState(name), issue_state::kIssued);
                               }
                               EXPECT_EQ(otherRows(), 0);
                           });
}

}  // namespace
}  // namespace kav::test
