// The remote road end to end: a user issued in remote mode, the update file
// applied by kavsim as the user's PC, and the status check settling the
// pending row; cancelling, listing errors and files that do not count.
#include "remote/remote_check.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <sys/stat.h>

#include "card/areas/kav_area_commands.h"
#include "card/records/kav_card_fields.h"
#include "card/areas/kav_card_session.h"
#include "card/driver/kav_carvo.h"
#include "card/remote_file/kav_remote_write.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_lookup.h"
#include "core/users/kav_user_records.h"
#include "remote/remote_status_file.h"
#include "remote/ui/remote_check_form.h"
#include "remote/ui/remote_settings_form.h"
#include "tests/support/gui_app.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include "tests/remote/fake_share_folder.h"
#include "tests/remote/remote_check_fixture.h"
#include "tests/remote/remote_pc_fixture.h"
#include "tests/support/failing_storage.h"
#include "tests/support/packed_field.h"

namespace kav::test {
namespace {

TEST_F(RemoteCheckTest, AnAppliedUpdateIsConfirmedAndItsStatusFileGoes)
{
    const QString file = IssueRemote();
    EXPECT_EQ(IssueState(), issue_state::kPending);
    ASSERT_EQ(List().Count(), 1);
    EXPECT_EQ(m_list.Get(0).FKavUserName, "yamada");
    EXPECT_EQ(m_list.Get(0).FDateKey, "20300101");
    EXPECT_TRUE(m_list.Get(0).FChecked);

    // Not applied yet: nothing is written, and the row stays for the next run.
    RemoteRunResult run = RunCheck();
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(m_list.Get(0).FDataStatus, remote_text::kNotYet);
    EXPECT_EQ(IssueState(), issue_state::kPending);

    const KavsimRun applied = Apply(file, {"--status-dir", m_check});
    ASSERT_EQ(applied.exitCode, 0) << applied.err.toStdString();
    ASSERT_EQ(CheckFiles().size(), 1);
    run = RunCheck();
    EXPECT_FALSE(run.failed) << run.errors.join('\n').toStdString();
    EXPECT_EQ(m_list.Get(0).FDataStatus, remote_text::kDone);
    EXPECT_EQ(m_view.progress, "1件 チェックしました。");
    EXPECT_EQ(run.lastRow, 0);
    EXPECT_EQ(IssueState(), issue_state::kIssued);
    EXPECT_TRUE(CheckFiles().isEmpty()) << "deleted once the outcome was stored";
    EXPECT_EQ(CardStdName(0), "Door-A");
    EXPECT_EQ(List().Count(), 0) << "nothing pending any more";
}

TEST_F(RemoteCheckTest, AFailedUpdateMarksTheUserFailedWithItsDetail)
{
    const QString file = IssueRemote();
    ASSERT_EQ(Apply(file, {"--status-dir", m_check, "--fail", "カードが違います"}).exitCode, 1);
    List();
    const RemoteRunResult run = RunCheck();
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(m_list.Get(0).FDataStatus, "更新失敗  カードが違います");
    EXPECT_EQ(IssueState(), issue_state::kFailed);
    EXPECT_TRUE(CheckFiles().isEmpty());

    // A failed row is not run again in the same showing.
    EXPECT_EQ(FirstEligibleRemoteRow(m_list), -1);
}

TEST_F(RemoteCheckTest, FilesOfAnotherSizeOrNameAreIgnored)
{
    const QString file = IssueRemote();
    const QString status = QDir(m_check).filePath(QFileInfo(file).completeBaseName() + ".log");
    ASSERT_EQ(Apply(file, {"--status-dir", m_check}).exitCode, 0);
    const QByteArray good = ReadAll(status);
    ASSERT_TRUE(QFile::remove(status));
    ASSERT_TRUE(WriteAll(status, good + 'x'));
    const QString lower = QDir(m_check).filePath(QFileInfo(status).fileName().replace(m_serial, m_serial.toLower()));
    ASSERT_TRUE(WriteAll(lower, good));
    List();
    EXPECT_FALSE(RunCheck().failed);
    EXPECT_EQ(m_list.Get(0).FDataStatus, remote_text::kNotYet);
    EXPECT_EQ(IssueState(), issue_state::kPending);
    EXPECT_EQ(CheckFiles().size(), 2) << "files that do not count stay";
}

TEST_F(RemoteCheckTest, AFolderThatCannotBeListedFailsTheRunInBothModes)
{
    IssueRemote();
    auto folder = std::make_shared<FakeShareFolder>();
    folder->listStatus = platform::share_status::kAccessDenied;
    m_settings.makeFolder = [folder](const QString&) { return folder; };
    List();
    RemoteRunResult run = RunCheck();
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(run.errors, QStringList{"更新状態の確認に失敗しました。\r\n[Status = 5]"});
    EXPECT_EQ(m_view.progress, "チェックが失敗しました。");

    // Cancelling must not take an unreadable folder for one without a file.
    List(false).Get(0).FChecked = true;
    run = RunCheck(kRemoteCancelCommand);
    EXPECT_TRUE(run.failed);
    EXPECT_EQ(m_view.progress, "削除が失敗しました。");
    EXPECT_EQ(IssueState(), issue_state::kPending);

    // A local folder that is not there.
    m_settings.makeFolder = nullptr;
    m_settings.path = m_dataDir.filePath("missing");
    run = RunCheck();
    EXPECT_TRUE(run.failed);
    EXPECT_TRUE(run.errors.value(0).startsWith("更新状態の確認先フォルダが存在しません。"));
}

TEST_F(RemoteCheckTest, CancelRemovesAPendingUpdateButNotOneAlreadyApplied)
{
    const QString file = IssueRemote();
    List(false);
    EXPECT_FALSE(m_list.Get(0).FChecked) << "cancelling starts unchecked";
    m_list.Get(0).FChecked = true;

    ASSERT_EQ(Apply(file, {"--status-dir", m_check}).exitCode, 0);
    RemoteRunResult run = RunCheck(kRemoteCancelCommand);
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(m_list.Get(0).FDataStatus, remote_text::kAlreadyRun);
    EXPECT_EQ(run.cancelOutcome, 2);
    EXPECT_EQ(IssueState(), issue_state::kPending);

    ASSERT_TRUE(QFile::remove(QDir(m_check).filePath(CheckFiles().value(0))));
    List(false).Get(0).FChecked = true;
    run = RunCheck(kRemoteCancelCommand);
    EXPECT_FALSE(run.failed) << run.errors.join('\n').toStdString();
    EXPECT_EQ(m_list.Get(0).FDataStatus, remote_text::kCancelled);
    EXPECT_EQ(run.cancelOutcome, 0);
    EXPECT_EQ(m_view.progress, "1件 取り消しました。");
    EXPECT_EQ(IssueState(), issue_state::kNone) << "back to the registered, never issued user";
    EXPECT_EQ(CancelOutcomeText(0),
              "リモート更新データを取り消しました。不要になったリモート更新ファイルを削除してください。");
}

TEST_F(RemoteCheckTest, AStatusFileThatCannotBeDeletedLeavesTheStoredOutcomeWithThatDetail)
{
    const QString file = IssueRemote();
    ASSERT_EQ(Apply(file, {"--status-dir", m_check}).exitCode, 0);
    auto folder = std::make_shared<FakeShareFolder>();
    const QString name = CheckFiles().value(0);
    folder->files = {{name, ReadAll(QDir(m_check).filePath(name))}};
    folder->removeStatus = platform::share_status::kAccessDenied;
    m_settings.makeFolder = [folder](const QString&) { return folder; };
    List();
    const RemoteRunResult run = RunCheck();
    EXPECT_EQ(IssueState(), issue_state::kIssued) << "the outcome is stored";
    // Taken before the commit, under a name that settles nothing, and that one stays.
    ASSERT_EQ(folder->removed.size(), 1);
    EXPECT_TRUE(folder->removed[0].startsWith(name + ".")) << folder->removed[0].toStdString();
    EXPECT_EQ(folder->Names(), folder->removed);
    // The row says what the database holds, the file that stayed as its detail.
    EXPECT_EQ(m_list.Get(0).ColumnText(3), "更新完了  更新状態ファイルを削除できませんでした。");
    EXPECT_EQ(FirstEligibleRemoteRow(m_list), -1) << "a confirmed row is not run again";
    ASSERT_EQ(run.errors.size(), 1);
    EXPECT_TRUE(run.errors[0].contains(folder->removed[0]));
    EXPECT_TRUE(run.errors[0].endsWith("[Status = 05]"));
}

// A check whose commit fails gives the status files it took their names
// back: the next check settles the rows with them.
TEST_F(RemoteCheckTest, AStatusFileTakenByACheckWhoseCommitFailsGetsItsNameBack)
{
    const QString file = IssueRemote();
    ASSERT_EQ(Apply(file, {"--status-dir", m_check}).exitCode, 0);
    const QStringList names = CheckFiles();
    ASSERT_EQ(names.size(), 1);
    const QString status = QDir(m_check).filePath(names[0]);
    const QByteArray content = ReadAll(status);
    const QByteArray database = ReadAll(gDBPath);
    FailingStorage storage;
    // A clean run, to count the writes before its commit's first sync.
    List();
    ASSERT_FALSE(RunCheck().failed);
    const int commitSync = int(storage.Operations().find('S')) + 1;
    ASSERT_GT(commitSync, 1);
    ASSERT_TRUE(WriteAll(gDBPath, database));
    ASSERT_TRUE(WriteAll(status, content));
    ASSERT_EQ(IssueState(), issue_state::kPending);

    List();
    storage.FailAt(commitSync, SQLITE_IOERR);
    const RemoteRunResult failed = RunCheck();
    storage.Disarm();
    EXPECT_TRUE(failed.failed);
    EXPECT_EQ(CheckFiles(), names) << "under its own name again";
    EXPECT_EQ(IssueState(), issue_state::kPending);
    EXPECT_TRUE(m_list.Get(0).FDataStatus.isEmpty());

    const RemoteRunResult again = RunCheck();
    EXPECT_FALSE(again.failed) << again.errors.join('\n').toStdString();
    EXPECT_EQ(m_list.Get(0).FDataStatus, remote_text::kDone);
    EXPECT_EQ(IssueState(), issue_state::kIssued);
    EXPECT_TRUE(CheckFiles().isEmpty());
}

TEST_F(RemoteCheckTest, OnlyRegularFilesOfTheCheckFolderItselfCount)
{
    const QString file = IssueRemote();
    // The user's real status file lies outside the check folder; inside it
    // are a link to it, a FIFO and a folder, each under a status file's name.
    const QString outside = m_dataDir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_EQ(Apply(file, {"--status-dir", outside}).exitCode, 0);
    const QString name = QFileInfo(file).completeBaseName() + ".log";
    const QString other = QString(name).replace("yamada", "sato");
    const QString third = QString(name).replace("yamada", "kato");
    ASSERT_TRUE(QFile::link(QDir(outside).filePath(name), QDir(m_check).filePath(name)));
    ASSERT_EQ(mkfifo(QFile::encodeName(QDir(m_check).filePath(other)).constData(), 0600), 0);
    ASSERT_TRUE(QDir(m_check).mkdir(third));

    List();
    const RemoteRunResult run = RunCheck();
    EXPECT_FALSE(run.failed) << run.errors.join('\n').toStdString();
    EXPECT_EQ(m_list.Get(0).FDataStatus, remote_text::kNotYet);
    EXPECT_EQ(IssueState(), 90);
    EXPECT_TRUE(QFileInfo(QDir(m_check).filePath(name)).isSymLink()) << "the link stays";
    EXPECT_TRUE(QFile::exists(QDir(outside).filePath(name))) << "what it points to is untouched";

    // Cancelling does not take the link for an applied update either.
    List(false).Get(0).FChecked = true;
    EXPECT_FALSE(RunCheck(kRemoteCancelCommand).failed);
    EXPECT_EQ(m_list.Get(0).FDataStatus, remote_text::kCancelled);
}

TEST_F(RemoteCheckTest, TheFolderIsListedOncePerRunAndEachRowFindsOnlyItsOwnFile)
{
    auto folder = std::make_shared<FakeShareFolder>();
    m_settings.makeFolder = [folder](const QString&) { return folder; };
    const QString serial = QStringLiteral("0123456789ABCDEF");
    // A file of another user whose name begins with this user's whole search key.
    folder->files = {{"KD-ab-" + serial + "-20300101-" + serial + "-20300101(20300101-20300107).log",
                      QByteArray(kStatusFileSize, 'x')}};
    for (const char* user : {"ab", "cd", "ef"}) {
        TRemoteDataItem item;
        item.FChecked = true;
        item.FKavUserName = QString::fromLatin1(user);
        item.FSerialNo = serial;
        item.FDateKey = QStringLiteral("20300101");
        m_list.Add(item);
    }
    m_settings.command = kRemoteCheckCommand;
    const RemoteRunResult run = ExecuteRemoteRun(m_list, m_settings, m_view);
    EXPECT_FALSE(run.failed) << run.errors.join('\n').toStdString();
    EXPECT_EQ(folder->lists, 1);
    for (int i = 0; i < m_list.Count(); ++i) {
        EXPECT_EQ(m_list.Get(i).FDataStatus, remote_text::kNotYet) << i;
    }
}

TEST_F(RemoteCheckTest, StandAloneConfirmsWithoutAnyFolder)
{
    IssueRemote();
    m_settings.standAlone = true;
    m_settings.path = m_dataDir.filePath("missing");
    List();
    const RemoteRunResult run = RunCheck();
    EXPECT_FALSE(run.failed);
    EXPECT_EQ(m_list.Get(0).FDataStatus, remote_text::kDone);
    EXPECT_EQ(m_view.progress, "1件 確定しました。");
    EXPECT_EQ(IssueState(), issue_state::kIssued);
}

// Stand-alone, a cancel looks for status files only where a check folder is
// configured; a configured folder it cannot reach stops it rather than
// cancelling blind.
TEST_F(RemoteCheckTest, StandAloneCancelLooksIntoAConfiguredFolderOnly)
{
    struct Case {
        const char* user;
        QString path;
        bool failed;
        const QString& outcome;
    };
    const Case cases[] = {
        {"nofolder", QString(), false, remote_text::kCancelled},  // nothing configured
        {"missing", m_dataDir.filePath("missing"), true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        IssueRemote(QString::fromLatin1(c.user));
        m_settings.standAlone = true;
        m_settings.path = c.path;
        List(false).Get(0).FChecked = true;
        const RemoteRunResult run = RunCheck(kRemoteCancelCommand);
        EXPECT_EQ(run.failed, c.failed) << run.errors.join('\n').toStdString();
        EXPECT_EQ(m_list.Get(0).FDataStatus, c.outcome);
    }
}

TEST_F(RemoteCheckTest, TheCheckWindowConfirmsTheCheckedRowsAsShown)
{
    GuiApp();
    ScopedRecordingUi ui;
    const QString file = IssueRemote();
    ASSERT_EQ(Apply(file, {"--status-dir", m_check}).exitCode, 0);
    gSettings.stored.remoteCheckMode = kRemoteModeLocal;
    ASSERT_TRUE(StrToAnsiBuf(kCodePageAnsi, gSettings.stored.remoteCheckPath, m_check));

    TFormRemoteCheck form(kRemoteCheckCommand, false);
    QString error;
    ASSERT_TRUE(form.GetUserListData(error)) << error.toStdString();
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), "リモート更新状態をチェック");
    EXPECT_EQ(form.findChild<QPushButton*>("Btn_Exec")->text(), "更新状態を確認");
    EXPECT_EQ(form.PanelText(0), "1件");
    EXPECT_FALSE(form.findChild<QPushButton*>("Btn_SelectAll")->isEnabled()) << "every row is checked";
    EXPECT_TRUE(form.findChild<QPushButton*>("Btn_DeselectAll")->isEnabled());

    form.findChild<QPushButton*>("Btn_Exec")->click();
    EXPECT_EQ(form.Rows().Get(0).FDataStatus, remote_text::kDone);
    EXPECT_EQ(form.PanelText(1), "1件 チェックしました。");
    EXPECT_TRUE(form.isEnabled());
    EXPECT_EQ(IssueState(), issue_state::kIssued);
    for (const QString& text : ui.service.MessageTexts()) {
        // The fixture's database has no history log; nothing else may be reported.
        EXPECT_EQ(text, HistoryWriteFailedText());
    }

    // Nothing left to run: the same button refuses.
    form.findChild<QPushButton*>("Btn_Exec")->click();
    EXPECT_EQ(ui.service.MessageTexts().last(), "対象となるリモート更新データを選択してください。");
}

TEST_F(RemoteCheckTest, TheCancelWindowAsksFirstAndReportsTheOutcome)
{
    GuiApp();
    ScopedRecordingUi ui;
    IssueRemote();
    gSettings.stored.remoteCheckMode = kRemoteModeLocal;
    ASSERT_TRUE(StrToAnsiBuf(kCodePageAnsi, gSettings.stored.remoteCheckPath, m_check));
    TFormRemoteCheck form(kRemoteCancelCommand, false);
    QString error;
    ASSERT_TRUE(form.GetUserListData(error));
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), "リモート更新データを取り消す");
    EXPECT_TRUE(form.findChild<QPushButton*>("Btn_SelectAll")->isEnabled());
    form.findChild<QPushButton*>("Btn_SelectAll")->click();

    ui.service.PushAnswer(MsgCancel);
    form.findChild<QPushButton*>("Btn_Exec")->click();
    EXPECT_EQ(IssueState(), issue_state::kPending) << "the question was answered Cancel";
    ui.service.PushAnswer(MsgOk);
    form.findChild<QPushButton*>("Btn_Exec")->click();
    EXPECT_EQ(form.Rows().Get(0).FDataStatus, remote_text::kCancelled);
    EXPECT_EQ(IssueState(), issue_state::kNone);
    EXPECT_EQ(ui.service.MessageTexts().last(), CancelOutcomeText(0));
}

TEST_F(RemoteCheckTest, SettingsDialogStoresTheCredentialsEnciphered)
{
    GuiApp();
    ScopedRecordingUi ui;
    TFormRemoteSettings form;
    form.SetRemoteSettings("", "", kRemoteModeShare, "");
    form.show();
    QApplication::processEvents();
    auto* path = form.findChild<QLineEdit*>("Ed_ServerPath");
    auto* user = form.findChild<QLineEdit*>("Ed_UserName");
    auto* password = form.findChild<QLineEdit*>("Ed_PassWord");
    EXPECT_TRUE(user->isEnabled());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    path->setText(QStringLiteral("　　"));
    form.findChild<QPushButton*>("Btn_OK")->click();
    EXPECT_EQ(ui.service.MessageTexts().last(), "サーバーにスペースのみの文字列を使用することはできません。");
    EXPECT_TRUE(form.isVisible());

    path->setText("\\\\srv\\check");
    user->setText("abcdefghijklmnopqrst");  // 20 characters: the whole block
    form.findChild<QPushButton*>("Btn_OK")->click();
    EXPECT_EQ(ui.service.MessageTexts().last(), "パスワードを入力してください。");
    password->setText(" ");
    form.findChild<QPushButton*>("Btn_OK")->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(user->text().isEmpty()) << "the texts in clear go with the dialog";

    QStringList errors;
    RemoteCredentials stored = DecipherRemoteCredentials(gSettings.stored, errors);
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(stored.user, "abcdefghijklmnopqrst");
    EXPECT_EQ(stored.password, " ");
    EXPECT_EQ(RemoteCheckPath(gSettings.stored), "\\\\srv\\check");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(gSettings.stored.remoteCheckUser), 20).indexOf("abc"), -1);

    // Local mode: user and password are disabled, not needed and left as stored.
    form.SetRemoteSettings(m_check, stored.user, kRemoteModeShare, stored.password);
    form.show();
    form.findChild<QRadioButton*>("RBtn_Local")->setChecked(true);
    EXPECT_FALSE(user->isEnabled());
    EXPECT_FALSE(password->isEnabled());
    user->clear();
    password->clear();
    form.findChild<QPushButton*>("Btn_OK")->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(test::ByValue(gSettings.stored.remoteCheckMode), kRemoteModeLocal);
    errors.clear();
    gSettings.stored.remoteCheckMode = kRemoteModeShare;
    EXPECT_EQ(DecipherRemoteCredentials(gSettings.stored, errors).password, " ");
}

TEST(RemoteCheckRules, SettingsNeededForACheckWithFiles)
{
    RemoteCredentials credentials{"user", ""};
    EXPECT_FALSE(RemoteSettingsMissing(kRemoteModeShare, "\\\\srv\\share", credentials).isEmpty())
        << "an empty password refuses the check";
    credentials.password = "pw";
    EXPECT_TRUE(RemoteSettingsMissing(kRemoteModeShare, "\\\\srv\\share", credentials).isEmpty());
    EXPECT_TRUE(RemoteSettingsMissing(kRemoteModeLocal, "/srv/check", {}).isEmpty());
    EXPECT_FALSE(RemoteSettingsMissing(kRemoteModeLocal, "", {}).isEmpty());

    TRemoteDataItem item;
    item.FChecked = true;
    for (const char* text : {"", "未更新"}) {
        item.FDataStatus = QString::fromUtf8(text);
        EXPECT_TRUE(IsEligibleRemoteRow(item)) << text;
    }
    for (const char* text : {"更新完了", "更新完了  更新状態ファイルを削除できませんでした。", "取り消し", "更新失敗",
                             "更新失敗  理由"}) {
        item.FDataStatus = QString::fromUtf8(text);
        EXPECT_FALSE(IsEligibleRemoteRow(item)) << text;
    }
}

}  // namespace
}  // namespace kav::test
