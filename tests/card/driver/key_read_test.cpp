// Reading a card back into the rows: the read-back routine on prepared
// records, and the read-back dialog against an issued simulated card.
#include "card/areas/kav_area_commands.h"
#include "card/areas/kav_card_checks.h"
#include "card/records/kav_card_fields.h"
#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/records/kav_carvo_state.h"
#include "card/driver/kav_key_to_records.h"
#include "card/records/kav_record_builders.h"
#include "card/ui/key_forms/key_read_form.h"
#include "core/binding/kav_lib.h"
#include "core/db/kav_db_area_names.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "tests/card/card_db_fixture.h"
#include "tests/support/gui_app.h"
#include "tests/support/packed_field.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace kav::test {
namespace {

class KeyReadTest : public CardDbTest {
protected:
    // Reads only the logon area from records set by hand.
    void ReadLogonOnly(const char* changeDate)
    {
        ClearCurrentUserRecords();
        ClearCarvoState();
        CommandCode = 310;
        gUserRow.areas[AreaLogon].update = 1;
        AreaCommands[AreaLogon] = kAreaCmdRead;
        SetField(gAreaRecords.logon40.userName, "taro");
        SetField(gAreaRecords.logon40.tail.pwChange.changeDate, changeDate);
        gAreaRecords.logon40.tail.function4 = kFlagSet;
        gAreaRecords.logon40.tail.function1 = kFlagSet;
        std::memcpy(&gAreaRecords.logon50, &gAreaRecords.logon40, sizeof gAreaRecords.logon40);
    }

    // Opens a second, empty database in place of the fixture's.
    void UseEmptyDatabase()
    {
        gDBPath = m_dataDir->filePath(QStringLiteral("empty.kvdb"));
        TKavResult result;
        TKavVersionRow version = gDBVersion;
        ASSERT_EQ(CreateNewDB(result, version, m_message), 0) << m_message.toStdString();
        ASSERT_EQ(OpenDB(result, gDBVersion, m_message), 0) << m_message.toStdString();
        ASSERT_TRUE(LoadAreaNameList(m_message));
        ASSERT_EQ(gAreaNameList.Count(), 0);
    }

    // What the main window does before the dialog: the card's serial and names.
    void PrepareFromCard(const QByteArray& serialOverride = {})
    {
        CommandCode = 310;
        gUserIssueStatus = issue_state::kIssued;
        ClearCurrentUserRecords();
        QString message;
        ASSERT_EQ(ReadMvqDfInf1(message), 0) << message.toStdString();
        char serial[17] = {};
        ASSERT_EQ(CheckKeyMatchesUser(serial, message), 0) << message.toStdString();
        ASSERT_TRUE(SetUserRowForOp(QStringLiteral("alice"),
                                    serialOverride.isEmpty() ? QString::fromLatin1(serial)
                                                             : QString::fromLatin1(serialOverride),
                                    message));
        ASSERT_TRUE(ReadAllAreaNames(message)) << message.toStdString();
    }

    void FillPasswords(TFormKeyRead& form)
    {
        form.findChild<QLineEdit*>("Ed_SPass")->setText(kIssuer);
        form.findChild<QLineEdit*>("Ed_NewHPass1")->setText(kOwner);
        form.findChild<QLineEdit*>("Ed_NewHPass2")->setText(kOwner);
    }
};

TEST_F(KeyReadTest, ChangeDateSetsThePasswordForceMode)
{
    struct Case {
        const char* date;
        int16_t mode;
    };
    for (const Case c : {Case{"20000101", 2}, Case{"20240115", 1}, Case{"29991231", 0}}) {
        ReadLogonOnly(c.date);
        QString message;
        ASSERT_TRUE(KeyToRecords40(message)) << c.date << message.toStdString();
        EXPECT_EQ(test::ByValue(gLogonRow.logon_data.ownerPwForce), c.mode) << c.date;
        EXPECT_EQ(FieldText(gLogonRow.logon_data.ownerPwChangeDate), c.date);
        EXPECT_EQ(gLogonRow.logon_data.windowsPasswordAuto, 1);
        EXPECT_EQ(gLogonRow.function, 5);
        EXPECT_EQ(FieldText(gLogonRow.username), "taro");
    }
}

TEST_F(KeyReadTest, Format50RefusesALogonAreaOfTheOlderVersion)
{
    ReadLogonOnly("29991231");
    SetField(gAreaRecords.logon50.version, "40");
    QString message;
    EXPECT_FALSE(KeyToRecords50(message));
    EXPECT_EQ(message, "ログオンエリアのWindowsパスワードが古いバージョンで発行されているため読み込めません。");
    SetField(gAreaRecords.logon50.version, "50");
    message.clear();
    EXPECT_TRUE(KeyToRecords50(message));
}

TEST_F(KeyReadTest, IssuedBitsOnlyForACardOfAnotherFormat)
{
    for (const char kind : {'N', 'F'}) {
        ReadLogonOnly("29991231");
        gDfInf1 = TKavDfInf1{};
        gDfInf1.cardKind = uint8_t(kind);
        QString message;
        ASSERT_TRUE(KeyToRecords40(message));
        EXPECT_EQ(AreaBit(gDfInf1.issuedBits, AreaLogon), kind == 'F');
    }
    // Nothing stored and no message: false, but the saved row is taken.
    ClearCurrentUserRecords();
    ClearCarvoState();
    gDfInf1.cardKind = 'B';
    gDfInf1.fingerprint = 0;
    QString message;
    EXPECT_FALSE(KeyToRecords40(message));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(gUserRow.user_data.fingerprint, 1);
    EXPECT_EQ(gUserRowSaved.user_data.fingerprint, 1);
}

TEST_F(KeyReadTest, DialogReadsAnIssuedCardIntoAnEmptyDatabase)
{
    GuiApp();
    RegisterUser("alice");
    IssueUser("alice");
    UseEmptyDatabase();
    PrepareFromCard();

    ScopedRecordingUi ui;
    TFormKeyRead form;
    form.show();
    auto* std = form.findChild<QListWidget*>("ChkList_StdArea");
    auto* ext = form.findChild<QListWidget*>("ChkList_ExtArea");
    ASSERT_EQ(std->count(), 4);
    ASSERT_EQ(ext->count(), 5);
    EXPECT_EQ(std->item(0)->text(), "Office");
    EXPECT_EQ(std->item(0)->checkState(), Qt::Checked);
    EXPECT_FALSE(std->item(1)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(ext->item(0)->text(), "ログオンエリア");
    EXPECT_TRUE(ext->item(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(ext->item(2)->flags() & Qt::ItemIsEnabled);  // no ext1 name
    ext->item(0)->setCheckState(Qt::Checked);
    ext->item(1)->setCheckState(Qt::Unchecked);
    FillPasswords(form);
    ui.service.PushAnswer(MsgYes);
    form.findChild<QPushButton*>("Btn_Exec")->click();

    ASSERT_EQ(ui.service.MessageTexts().size(), 1) << ui.service.MessageTexts().join('|').toStdString();
    EXPECT_TRUE(ui.service.MessageTexts()[0].startsWith("この認証キーに発行されているログオンエリア"));
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(gAreaNameList.Count(), 1);  // the card's name registered with its subcode
    EXPECT_EQ(FieldText(gStdAreaNameRows[0].areaname), "Office");
    EXPECT_EQ(FieldText(gStdAreaNameRows[0].subcode), "SUB00001");
    EXPECT_EQ(QByteArray(gStdRows[0].std_data.sharedKeys, 9), "110000000");
    EXPECT_EQ(FieldText(gStdRows[0].operator_id), "OP01");
    EXPECT_EQ(FieldText(gLogonRow.username), "taro");
    EXPECT_EQ(FieldText(gLogonRow.logon_data.windowsPassword), "Win-pass-01");
    EXPECT_EQ(gLogonRow.logon_data.windowsPasswordAuto, 1);
    EXPECT_EQ(gUserRow.areas[AreaStd1].update, 1);
    EXPECT_EQ(gUserRow.areas[AreaStd1].status, 4);
    EXPECT_EQ(gCardOpen, 0);
}

TEST_F(KeyReadTest, RefusedCombinationAndWrongCard)
{
    GuiApp();
    RegisterUser("alice");
    IssueUser("alice");
    UseEmptyDatabase();
    TKavAreaNameRow other;
    SetField(other.areaname, "Office");
    SetField(other.subcode, "OTHER001");
    ASSERT_EQ(UpdateAreaNameTable(other, 1, m_message), 0);
    ASSERT_TRUE(LoadAreaNameList(m_message));

    ScopedRecordingUi ui;
    PrepareFromCard();
    TFormKeyRead form;
    form.show();
    FillPasswords(form);
    form.findChild<QPushButton*>("Btn_Exec")->click();
    ASSERT_EQ(ui.service.MessageTexts().size(), 1);
    EXPECT_EQ(ui.service.MessageTexts()[0],
              "該当するエリア名称とサブコードの組み合わせが登録されていません。\r\n\r\nエリア名称 : Office\r\n"
              "サブコード : SUB00001");
    EXPECT_NE(form.result(), QDialog::Accepted);

    ui.service.Clear();
    PrepareFromCard("FFFFFFFFFFFFFFFF");
    form.hide();
    form.show();
    FillPasswords(form);
    ClearJournal();
    form.findChild<QPushButton*>("Btn_Exec")->click();
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{"選択したKavユーザーと認証キーの情報が異なります。"});
    EXPECT_TRUE(JournalProcedures().filter("Read").filter("Std").isEmpty());
}

// A card whose record is of another format: the logon and user-area items
// start unticked, and after the read the card holds a normal card's record
// with the areas that were read.
TEST_F(KeyReadTest, CardOfAnotherFormatGetsANormalRecord)
{
    GuiApp();
    RegisterUser("alice");
    IssueUser("alice");
    QString message;
    ASSERT_TRUE(OpenKey(message));
    uint8_t other[16] = {'X'};
    char status[5] = {};
    ASSERT_EQ(proc::KavIcWriteFormatInfo(other, status), 0);
    UseEmptyDatabase();
    PrepareFromCard();
    ASSERT_EQ(gCardKind, 999);

    ScopedRecordingUi ui;
    TFormKeyRead form;
    form.show();
    auto* ext = form.findChild<QListWidget*>("ChkList_ExtArea");
    for (int item : {0, 1}) {
        EXPECT_TRUE(ext->item(item)->flags() & Qt::ItemIsEnabled) << item;
        EXPECT_EQ(ext->item(item)->checkState(), Qt::Unchecked) << item;
    }
    FillPasswords(form);
    ClearJournal();
    form.findChild<QPushButton*>("Btn_Exec")->click();
    EXPECT_TRUE(ui.service.MessageTexts().isEmpty()) << ui.service.MessageTexts().join('|').toStdString();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_TRUE(JournalProcedures().contains("KavIcWriteFormatInfo"));
    ASSERT_EQ(ReadMvqDfInf1(message), 0);
    EXPECT_EQ(gCardKind, 1);
    EXPECT_EQ(gDfInf1.issuedBits, 1u << AreaStd1);
}

}  // namespace
}  // namespace kav::test
