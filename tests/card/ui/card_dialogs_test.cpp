// The card dialogs against the simulated card system and a database of
// their own: continuous issue, password change, read-back and card status.
#include "card/records/kav_card_fields.h"
#include "card/areas/kav_card_session.h"
#include "card/areas/kav_card_checks.h"
#include "card/records/kav_carvo_state.h"
#include "card/driver/kav_continue_issue.h"
#include "card/areas/kav_key_logon.h"
#include "card/areas/kav_key_std.h"
#include "card/records/kav_record_builders.h"
#include "card/remote_file/kav_remote_write.h"
#include "card/ui/continue_form.h"
#include "card/ui/key_forms/update_pass_form.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_user_lookup.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"
#include "tests/card/card_db_fixture.h"
#include "tests/support/gui_app.h"

#include <QAction>
#include <iostream>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

namespace kav::test {
namespace {

// The dialog refuses a new issuer password equal to the current one, and AreasOpenWith can tell
// old from new only while these differ from the fixture's kIssuer and kOwner.
constexpr char kNewIssuer[] = "new-issuer-02";
constexpr char kNewOwner[] = "new-owner-002";

// Gives the simulator one more card and returns its serial number. The check is EXPECT and not
// ASSERT, since a failing ASSERT returns without a value and cannot stand in a function that
// returns a QString.
QString QueueCard()
{
    char serial[17] = {};
    EXPECT_EQ(KavSimNewCard(nullptr, 0, 1, serial), KAV_SIM_OK);
    return QString::fromLatin1(serial);
}

// Whether the card's std1 and logon area open with the passwords.
bool AreasOpenWith(const char* issuer, const char* owner)
{
    // Needs an open key session: the callers run OpenKey first. The && stops at the first refusal,
    // so false does not tell which of the two areas rejected the passwords.
    const TKavAreaPassHead head = MakePassHead(issuer, "", owner);
    return StdAreaCheckPassword(0, head) == 0 && LogonAreaCheckPassword(head) == 0;
}

using CardDialogsTest = CardDbTest;

// Runs three users through one click of the issue button. Alice gets the fixture's card, bob the
// first queued one, and carol's prompt is cancelled; the two finished issues must stay in the rows
// and in the database.
TEST_F(CardDialogsTest, ContinuousIssueOfThreeStopsAtTheCancelledThirdPrompt)
{
    GuiApp();
    for (const char* name : {"alice", "bob", "carol"}) {
        RegisterUser(QString::fromLatin1(name));
    }
    const QString first = m_serial;
    const QString second = QueueCard();
    // A third card is waiting too, so carol's empty serial number comes from the cancelled prompt
    // and not from a lack of cards.
    QueueCard();

    ScopedRecordingUi ui;
    CommandCode = 306;
    TFormContinue form;
    QString message;
    ASSERT_TRUE(form.GetUserListData(message)) << message.toStdString();
    form.show();
    ASSERT_EQ(form.Rows().size(), 3u);
    form.findChild<QLineEdit*>("Ed_SPass1")->setText(kIssuer);
    form.findChild<QLineEdit*>("Ed_SPass2")->setText(kIssuer);
    form.findChild<QLineEdit*>("Ed_HPass1")->setText(kOwner);
    form.findChild<QLineEdit*>("Ed_HPass2")->setText(kOwner);
    // One answer for each user's prompt, in the order pushed. From the second user on, the prompt
    // also reports the previous success, so three prompts and the closing cancel message make four
    // texts.
    ui.service.PushAnswer(MsgOk);
    ui.service.PushAnswer(MsgOk);
    ui.service.PushAnswer(MsgCancel);
    form.findChild<QPushButton*>("Btn_Issue")->click();

    const QStringList texts = ui.service.MessageTexts();
    ASSERT_EQ(texts.size(), 4) << texts.join('|').toStdString();
    EXPECT_EQ(texts[0], "alice の発行を行います。認証キーを挿入してOKを押してください。");
    EXPECT_EQ(texts[1], "認証キーに発行しました。\r\n\r\nbob の発行を行います。認証キーを挿入してOKを押してください。");
    EXPECT_EQ(texts[3], "中止しました。");
    EXPECT_EQ(form.Rows()[0].FSerialNo, first);
    EXPECT_EQ(form.Rows()[1].FSerialNo, second);
    EXPECT_TRUE(form.Rows()[2].FSerialNo.isEmpty());
    EXPECT_EQ(StoredSerial("alice"), first);
    EXPECT_EQ(StoredSerial("bob"), second);
    EXPECT_TRUE(StoredSerial("carol").isEmpty());
    EXPECT_EQ(gUserIssueStatus, issue_state::kNone);
    // The next opening offers the passwords of the run again, masked.
    form.hide();
    form.show();
    for (const char* name : {"Ed_SPass1", "Ed_SPass2", "Ed_HPass1", "Ed_HPass2"}) {
        const auto* edit = form.findChild<QLineEdit*>(name);
        EXPECT_EQ(edit->text(), QString(name).startsWith("Ed_S") ? kIssuer : kOwner) << name;
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << name;
    }

    // A search without a match: the list's own message.
    form.findChild<QLineEdit*>("Ed_KavUserName")->setText("nobody");
    ui.service.Clear();
    form.Btn_FindClick();
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{"連続発行の対象となるデータがありません。"});
    EXPECT_EQ(ui.service.Messages()[0].icon, MsgIcon::Error);
}

TEST_F(CardDialogsTest, ContinuousIssueDatabaseFailureNamesTheUserAndTheCard)
{
    RegisterUser("alice");
    QString message;
    // The table is renamed after RegisterUser, which therefore still ran on the complete database.
    // The callback turns Exec's true into 0 and false into 9; the ASSERT stops the test if the
    // rename fails, since the issue would then meet an intact table.
    ASSERT_EQ(RunWriting(message, QString(),
                         [](SqliteDb& db, QString&) {
                             return db.Exec(QStringLiteral("ALTER TABLE user_tbl_log RENAME TO user_tbl_gone")) ? 0 : 9;
                         }),
              0);
    CommandCode = 306;
    gUserIssueStatus = issue_state::kFirst;
    QString serial;
    std::optional<UnrecordedIssue> unrecorded;
    EXPECT_FALSE(ContinueIssueKey("alice", kIssuer, kOwner, serial, message, unrecorded));
    EXPECT_TRUE(message.contains("Kavユーザー名 : alice")) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("シリアル番号 : ") + m_serial)) << message.toStdString();
    // On failure the serial output stays empty, although the message quotes the card's number.
    EXPECT_TRUE(serial.isEmpty());
}

// The sort object carries directions from one call to the next, so the four calls depend on their
// order. From b, a, c the first gives abc, column 0 gives cba, column 0 again turns it back to
// abc, and column 10 gives cba.
TEST_F(CardDialogsTest, ContinueListSortsByColumnThenByName)
{
    TContinueDataList list(3);
    list[0].FKavUserName = "b";
    list[1].FKavUserName = "a";
    list[2].FKavUserName = "c";
    for (auto& item : list) {
        item.FAreas.fill(QStringLiteral("○"));
    }
    ContinueSort sort;
    SortContinueList(list, sort, 1);  // all equal on 標準1: by name ascending
    EXPECT_EQ(list[0].FKavUserName + list[1].FKavUserName + list[2].FKavUserName, "abc");
    SortContinueList(list, sort, 0);  // first click: descending
    EXPECT_EQ(list[0].FKavUserName + list[1].FKavUserName + list[2].FKavUserName, "cba");
    SortContinueList(list, sort, 0);
    EXPECT_EQ(list[0].FKavUserName + list[1].FKavUserName + list[2].FKavUserName, "abc");
    SortContinueList(list, sort, 10);  // empty serials: by name, reversed by the serial column's flag
    EXPECT_EQ(list[0].FKavUserName + list[1].FKavUserName + list[2].FKavUserName, "cba");
}

// Shared steps for the password change dialog. Prepare has to follow IssueUser, whose stored
// status it reads, and come before show(), because the caption and the enabled edits follow
// CommandCode at that moment. Fill comes after show(), which puts the passwords of the last run
// into the edits.
class UpdatePassTest : public CardDbTest {
protected:
    // Loads the issued user as the main window does before the dialog.
    void Prepare(int16_t command, const QString& name)
    {
        CommandCode = command;
        char buffer[21] = {};
        SetField(buffer, name.toLatin1());
        ASSERT_EQ(GetLatestIssueStatus(buffer, gUserIssueStatus, m_message), 0);
        ClearCurrentUserRecords();
        ASSERT_EQ(ReadCurrentUser(name, m_message), 0) << m_message.toStdString();
        gCompletionText = QStringLiteral("パスワードを変更しました。");
    }
    // Types each new password into both of its edits, so the repeat matches. An empty newIssuer
    // leaves that pair blank for command 305.
    void Fill(TFormUpdatePass& form, const char* current, const char* newIssuer, const char* owner)
    {
        form.findChild<QLineEdit*>("Ed_SPass")->setText(current);
        form.findChild<QLineEdit*>("Ed_NewSPass1")->setText(newIssuer);
        form.findChild<QLineEdit*>("Ed_NewSPass2")->setText(newIssuer);
        form.findChild<QLineEdit*>("Ed_NewHPass1")->setText(owner);
        form.findChild<QLineEdit*>("Ed_NewHPass2")->setText(owner);
    }
};

// Follows one card through two changes: kIssuer and kOwner at first, kNewIssuer and kOwner after
// 304, kNewIssuer and kNewOwner after 305. Opening the areas after each run proves the change on
// the card itself, not just by the message.
TEST_F(UpdatePassTest, IssuerThenOwnerPasswordChangeOnTheCard)
{
    GuiApp();
    RegisterUser("alice");
    IssueUser("alice");
    QString message;
    ASSERT_TRUE(OpenKey(message));
    ASSERT_TRUE(AreasOpenWith(kIssuer, kOwner));
    CloseKey();
    ScopedRecordingUi ui;

    Prepare(304, "alice");
    TFormUpdatePass form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "発行者パスワード変更 - 強制変更：行わない");
    Fill(form, kIssuer, kNewIssuer, kOwner);
    // Issuing a normal card calls KavIcWriteFormatInfo too, so without this the journal check
    // below would pass on the issue's own call.
    ClearJournal();
    form.findChild<QPushButton*>("Btn_Exec")->click();
    ASSERT_EQ(ui.service.MessageTexts(), QStringList{"パスワードを変更しました。"});
    EXPECT_TRUE(JournalProcedures().contains("KavIcWriteFormatInfo"));  // the normal card's record renewed
    EXPECT_FALSE(form.findChild<QPushButton*>("Btn_Exec")->isEnabled());
    ASSERT_TRUE(OpenKey(message));
    EXPECT_TRUE(AreasOpenWith(kNewIssuer, kOwner));
    CloseKey();
    form.hide();

    ui.service.Clear();
    Prepare(305, "alice");
    form.show();
    // The passwords of the last run are offered; 305 takes no new issuer password.
    EXPECT_EQ(form.findChild<QLineEdit*>("Ed_SPass")->text(), kIssuer);
    EXPECT_EQ(form.findChild<QLineEdit*>("Ed_NewHPass1")->text(), kOwner);
    EXPECT_EQ(form.findChild<QLineEdit*>("Ed_NewSPass1")->text(), "");
    EXPECT_FALSE(form.findChild<QLineEdit*>("Ed_NewSPass1")->isEnabled());
    EXPECT_TRUE(form.findChild<QPushButton*>("Btn_Exec")->isEnabled());
    // The form offers kIssuer as the current password, but the card has had kNewIssuer since the
    // first run, so it is typed over.
    Fill(form, kNewIssuer, "", kNewOwner);
    form.findChild<QPushButton*>("Btn_Exec")->click();
    ASSERT_EQ(ui.service.MessageTexts(), QStringList{"パスワードを変更しました。"});
    ASSERT_TRUE(OpenKey(message));
    EXPECT_TRUE(AreasOpenWith(kNewIssuer, kNewOwner));
}

// Both refusals happen on one open form, so the button must still work after the first. The new
// issuer password first equals the current one; then the current one is blank while the new one
// differs.
TEST_F(UpdatePassTest, InputChecksComeFirst)
{
    GuiApp();
    RegisterUser("alice");
    IssueUser("alice");
    ScopedRecordingUi ui;
    Prepare(304, "alice");
    TFormUpdatePass form;
    form.show();
    Fill(form, kIssuer, kIssuer, kOwner);
    form.findChild<QPushButton*>("Btn_Exec")->click();
    EXPECT_EQ(ui.service.MessageTexts(),
              QStringList{"新しい発行者パスワードには古いパスワードとは異なる文字列を設定してください。"});
    ui.service.Clear();
    Fill(form, "", kNewIssuer, kOwner);
    form.findChild<QPushButton*>("Btn_Exec")->click();
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{"現在のパスワードを入力してください。"});
}

// A fingerprint-sensor card: 304 moves its fingerprint part to the new issuer
// password before the record is written; 305 writes the record under the
// current one (it would be refused if 304 had left the old password).
TEST_F(UpdatePassTest, SensorCardKeepsItsFingerprintPartInStep)
{
    GuiApp();
    CloseKey();
    // Replaces the fixture's card with a sensor card: the second argument is 1, where a normal
    // card has 0. The session is closed before the card is exchanged.
    ASSERT_EQ(KavSimNewCard(nullptr, 1, 0, nullptr), KAV_SIM_OK);
    RegisterUser("alice");
    IssueUser("alice");
    ScopedRecordingUi ui;
    TFormUpdatePass form;
    struct Step {
        int16_t command;
        const char* current;
        const char* newIssuer;
        bool changesFingerprintPassword;
    };
    // The second step's current password is the first step's new one, so 305 succeeds only if 304
    // really reached the card.
    for (const Step step : {Step{304, kIssuer, kNewIssuer, true}, Step{305, kNewIssuer, "", false}}) {
        SCOPED_TRACE(step.command);
        Prepare(step.command, "alice");
        ASSERT_EQ(ReadMvqDfInf1(m_message), 0);  // as the command's card check does
        ASSERT_EQ(gCardKind, 2);
        CloseKey();
        // Cleared after the read above, so the journal holds the dialog's calls alone.
        ClearJournal();
        ui.service.Clear();
        form.show();
        Fill(form, step.current, step.newIssuer, kNewOwner);
        form.findChild<QPushButton*>("Btn_Exec")->click();
        EXPECT_EQ(ui.service.MessageTexts(), QStringList{"パスワードを変更しました。"});
        const QStringList calls = JournalProcedures();
        EXPECT_EQ(calls.contains("KavIcChangePasswordMVQ"), step.changesFingerprintPassword);
        ASSERT_TRUE(calls.contains("KaqPlWmlfbVaJpk2IVC")) << calls.join(' ').toStdString();
        // indexOf gives -1 for a missing name. Under 304 this proves that the password change
        // precedes the record write; under 305 there is no change call, so even position 0 is
        // greater than -1.
        EXPECT_GT(calls.indexOf("KaqPlWmlfbVaJpk2IVC"), calls.indexOf("KavIcChangePasswordMVQ"));
        EXPECT_FALSE(calls.contains("KavIcWriteFormatInfo"));
        form.hide();
    }
}

// Remote mode writes the file and leaves the card alone; with a forced
// change at the next logon, the date-only logon record carries the same
// passwords as on the card road, in both formats.
class RemoteUpdatePassTest : public UpdatePassTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The parameter is the format, "40" or "50"; the test body reads it again to choose between
    // logon40 and logon50.
    void SetUp() override { SetUpWith(GetParam()); }
};

TEST_P(RemoteUpdatePassTest, OwnerChangeWritesTheFileWithThePasswordChangeHead)
{
    GuiApp();
    RegisterUser("alice");
    IssueUser("alice");
    Prepare(305, "alice");
    // Set after Prepare, which clears and rereads the current user's records.
    gLogonRow.logon_data.ownerPwForce = 2;
    gRemoteMode = true;
    ScopedRecordingUi ui;
    ui.service.PushAnswer(MsgNo);
    TFormUpdatePass form;
    form.show();
    EXPECT_EQ(form.windowTitle(), "リモート所有者パスワード変更 - 強制変更：行わない");
    form.findChild<QLineEdit*>("Ed_SPass")->setText(kIssuer);
    form.findChild<QLineEdit*>("Ed_NewHPass1")->setText(kNewOwner);
    form.findChild<QLineEdit*>("Ed_NewHPass2")->setText(kNewOwner);
    ClearJournal();
    bool asked = false;
    // Registered before the click, because a modal form holds up click() until something answers
    // it. The flag proves that the form really came up.
    WhenModalOf("kav::TFormRemote", [&asked](QWidget* remote) {
        asked = true;
        remote->findChild<QLineEdit*>("Ed_Pass")->setText("12345678");
        remote->findChild<QPushButton*>("Btn_OK")->click();
    });
    form.findChild<QPushButton*>("Btn_Exec")->click();
    EXPECT_TRUE(asked);
    ASSERT_EQ(ui.service.MessageTexts().size(), 1) << ui.service.MessageTexts().join('|').toStdString();
    EXPECT_TRUE(ui.service.MessageTexts()[0].startsWith("リモート更新ファイルを作成しました。"))
        << ui.service.MessageTexts()[0].toStdString();
    EXPECT_TRUE(QFileInfo::exists(gRemoteFilePath));
    // No journal entry with KavIc in its name since the clear means that the dialog made no such
    // card call.
    EXPECT_TRUE(JournalProcedures().filter("KavIc").isEmpty()) << JournalProcedures().join(' ').toStdString();
    const bool f50 = QByteArray(GetParam()) == "50";
    const TKavAreaPassHead& head = f50 ? gAreaRecords.logon50.head : gAreaRecords.logon40.head;
    EXPECT_EQ(FieldText(head.currentIssuer), kIssuer);
    EXPECT_EQ(FieldText(head.owner), kNewOwner);
    EXPECT_EQ(FieldText(f50 ? gAreaRecords.logon50.tail.pwChange.changeDate
                            : gAreaRecords.logon40.tail.pwChange.changeDate),
              "20000101");
    QString message;
    ASSERT_TRUE(OpenKey(message));
    EXPECT_TRUE(AreasOpenWith(kIssuer, kOwner));  // the card keeps its passwords
    // Globals outlive the test, so remote mode is put back for the ones that follow.
    gRemoteMode = false;
}

INSTANTIATE_TEST_SUITE_P(Formats, RemoteUpdatePassTest, ::testing::Values("40", "50"));

}  // namespace
}  // namespace kav::test
