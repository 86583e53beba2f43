// Reading a card into the database through the main window's menu item
// "読み込み追加(&R)...": the read-back dialog, then the property dialog; over
// the card's registered user, the overwrite question and the former row.
#include "card/areas/kav_card_session.h"
#include "card/driver/kav_carvo.h"
#include "card/driver/kav_continue_issue.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_area_names.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"
#include "tests/app/desk_fixture.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/open_window_fixture.h"
#include "tests/card/card_sim_fixture.h"
#include "tests/support/failing_storage.h"
#include "tests/support/qstring_print.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cstring>
#include <optional>

namespace kav::test {
namespace {

const QString kQuestion = QStringLiteral(
    "Kavユーザー名「alice」で既に当該認証キー(シリアル番号)の情報が存在します。\r\n"
    "認証キーから読み込んだデータで上書きしますか？");

class KeyReadCommandTest : public OpenWindowTest {
protected:
    void SetUp() override
    {
        OpenWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        LogInTestAdmin();
        SetResultDialogHandler([this] { ++m_resultDialogs; });
        char serial[17] = {};
        ASSERT_EQ(KavSimNewCard(nullptr, 0, 0, serial), KAV_SIM_OK);
        m_serial = QString::fromLatin1(serial);
        QString message;
        TKavAreaNameRow name;
        std::strcpy(name.areaname, "Office");
        std::strcpy(name.subcode, "SUB00001");
        ASSERT_EQ(UpdateAreaNameTable(name, 1, message), 0) << message.toStdString();
        ASSERT_TRUE(LoadAreaNameList(message)) << message.toStdString();
    }
    void TearDown() override
    {
        CloseKey();
        SetResultDialogHandler(nullptr);
        OpenWindowTest::TearDown();
    }

    // alice with standard area 1 and a logon area, issued to the card in the
    // reader by the continuous issue.
    void IssueAlice()
    {
        RegisterOfficeUser(QStringLiteral("alice"));
        QString message;
        CommandCode = 306;
        gUserIssueStatus = issue_state::kFirst;
        QString serial;
        std::optional<UnrecordedIssue> unrecorded;
        ASSERT_TRUE(ContinueIssueKey(QStringLiteral("alice"), kIssuer, kOwner, serial, message, unrecorded))
            << message.toStdString();
        ASSERT_EQ(serial, m_serial);
        gUserIssueStatus = issue_state::kNone;
        ClearCurrentUserRecords();
    }

    // The read-back dialog answered with the passwords, then the property
    // dialog executed (with `name` typed when given).
    void AnswerDialogs(const QString& name)
    {
        WhenModal([this, name](QWidget* read) {
            m_readDialogs++;
            read->findChild<QLineEdit*>("Ed_SPass")->setText(kIssuer);
            read->findChild<QLineEdit*>("Ed_NewHPass1")->setText(kOwner);
            read->findChild<QLineEdit*>("Ed_NewHPass2")->setText(kOwner);
            const auto* ext = read->findChild<QListWidget*>("ChkList_ExtArea");
            m_logonTicked = ext->item(0)->checkState() == Qt::Checked;
            m_onProperty = [this, name](QWidget* property) {
                // The read dialog stays modal while its wait form pumps: wait for the property dialog.
                if (!property->findChild<QLineEdit*>("Ed_KavUserName")) {
                    WhenModal(m_onProperty);
                    return;
                }
                m_propertyDialogs++;
                auto* edit = property->findChild<QLineEdit*>("Ed_KavUserName");
                m_nameEnabled = edit->isEnabled();
                m_shownName = edit->text();
                if (!name.isEmpty()) {
                    edit->setText(name);
                }
                for (int click = 0; click < m_execClicks && property->isVisible(); ++click) {
                    property->findChild<QPushButton*>("Btn_Exec")->click();
                }
                if (property->isVisible()) {
                    property->close();
                }
            };
            WhenModal(m_onProperty);
            read->findChild<QPushButton*>("Btn_Exec")->click();
        });
    }

    void ReadCard()
    {
        ui.service.Clear();
        m_readDialogs = m_propertyDialogs = 0;
        QAction* item = window->Item("MK_Read");
        ASSERT_TRUE(item->isEnabled());
        item->trigger();
    }

    int64_t Count(const QString& sql) { return Value(sql, QStringLiteral("alice")); }

    TestCardProgress m_progress;
    int m_resultDialogs = 0;
    QString m_serial;
    int m_readDialogs = 0;
    int m_propertyDialogs = 0;
    int m_execClicks = 1;  // while the property dialog stays open
    bool m_logonTicked = false;
    bool m_nameEnabled = true;
    QString m_shownName;
    std::function<void(QWidget*)> m_onProperty;
};

TEST_F(KeyReadCommandTest, RegisteredCardAsksBeforeItReplacesTheFormerRow)
{
    std::optional<ScopedClock> clock(std::in_place, QDateTime(QDate(2030, 6, 1), QTime(9, 0)));
    IssueAlice();
    const QString formerStd = QStringLiteral(
        "SELECT std1_auto FROM user_tbl WHERE issue_status=10 AND kav_username=:kav_username");
    const int64_t formerStdId = Count(formerStd);
    ASSERT_GT(formerStdId, 0);
    const int64_t logRows = Count(QStringLiteral("SELECT COUNT(*) FROM user_tbl_log WHERE kav_username=:kav_username"));

    // Cancelled: no dialog, nothing changes.
    ui.service.PushAnswer(MsgCancel);
    ReadCard();
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{kQuestion});
    EXPECT_EQ(ui.service.Messages()[0].icon, MsgIcon::Warning);
    EXPECT_EQ(m_readDialogs, 0);
    EXPECT_EQ(Count(formerStd), formerStdId);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM user_tbl_log WHERE kav_username=:kav_username")), logRows);
    EXPECT_FALSE(gKeyRegistered);

    // Answered yes: the card's data replace the former row; its history stays.
    clock.emplace(QDateTime(QDate(2030, 6, 1), QTime(9, 5)));
    ui.service.PushAnswer(MsgOk);
    ui.service.PushAnswer(MsgYes);  // the Windows password was generated
    AnswerDialogs(QString());
    ReadCard();
    EXPECT_EQ(m_readDialogs, 1);
    EXPECT_EQ(m_propertyDialogs, 1);
    EXPECT_FALSE(m_nameEnabled);
    EXPECT_EQ(m_shownName, "alice");
    EXPECT_TRUE(m_logonTicked);  // the card's record shows its logon area
    const QStringList texts = ui.service.MessageTexts();
    ASSERT_EQ(texts.size(), 3) << texts.join('|').toStdString();
    EXPECT_EQ(texts[0], kQuestion);
    EXPECT_TRUE(texts[1].startsWith("この認証キーに発行されているログオンエリア"));
    EXPECT_EQ(texts[2], "認証キーから読み込んだデータを登録しました。");
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username=:kav_username")), 1);
    const int64_t newStdId = Count(formerStd);
    EXPECT_GT(newStdId, 0);
    EXPECT_NE(newStdId, formerStdId);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl WHERE std_auto=%1").arg(formerStdId)), 0);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl WHERE std_auto=%1").arg(newStdId)), 1);
    EXPECT_GT(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl_log WHERE std_auto=%1").arg(formerStdId)), 0);
    EXPECT_GT(Count(QStringLiteral("SELECT COUNT(*) FROM user_tbl_log WHERE kav_username=:kav_username AND "
                                   "data_status=2")),
              0);
    EXPECT_EQ(Count(QStringLiteral("SELECT serialno='%1' FROM user_tbl WHERE kav_username=:kav_username").arg(m_serial)),
              1);
    EXPECT_FALSE(gKeyRegistered);
    EXPECT_EQ(CommandCode, 310);
    EXPECT_EQ(m_resultDialogs, 0);
}

// The former row and the one the card's data make share the user's name and
// issue state, and within one second their date too: only the former goes.
TEST_F(KeyReadCommandTest, RegisteredCardReadWithinTheSecondKeepsTheNewRow)
{
    ScopedClock clock(QDateTime(QDate(2030, 6, 1), QTime(9, 0)));
    IssueAlice();
    const int64_t formerStdId =
        Count(QStringLiteral("SELECT std1_auto FROM user_tbl WHERE issue_status=10 AND kav_username=:kav_username"));
    ui.service.PushAnswer(MsgOk);
    ui.service.PushAnswer(MsgYes);  // the Windows password was generated
    AnswerDialogs(QString());
    ReadCard();
    const QStringList texts = ui.service.MessageTexts();
    ASSERT_EQ(texts.size(), 3) << texts.join('|').toStdString();
    EXPECT_EQ(texts[2], "認証キーから読み込んだデータを登録しました。");
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username=:kav_username")), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username=:kav_username AND issue_status=10 "
                                   "AND std1_auto>0 AND logon_auto>0 AND std1_auto<>%1 AND serialno='%2'")
                        .arg(formerStdId)
                        .arg(m_serial)),
              1);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl WHERE std_auto=%1").arg(formerStdId)), 0);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl s JOIN user_tbl u ON s.std_auto=u.std1_auto")), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM logon_tbl l JOIN user_tbl u ON l.logon_auto=u.logon_auto")), 1);
}

// The card's data and the deletion of the former row go in one transaction:
// whichever write or sync of the database fails, the register holds one row
// of the user, the former or the card's, and the messages say which; once
// the disk works again, the same read replaces the row.
TEST_F(KeyReadCommandTest, RegisteredCardReadOnFailingStorageKeepsOneRowOfTheUser)
{
    ScopedClock clock(QDateTime(QDate(2030, 6, 1), QTime(9, 0)));
    IssueAlice();
    const int64_t formerStdId =
        Count(QStringLiteral("SELECT std1_auto FROM user_tbl WHERE issue_status=10 AND kav_username=:kav_username"));
    ASSERT_GT(formerStdId, 0);
    const QString stored = QStringLiteral("認証キーから読み込んだデータを登録しました。");
    const QByteArray snapshot = ReadAll(gDBPath);
    const auto readAgain = [&] {
        ui.service.PushAnswer(MsgOk);
        ui.service.PushAnswer(MsgYes);  // the Windows password was generated
        AnswerDialogs(QString());
        ReadCard();
    };
    FailingStorage storage;
    readAgain();
    ASSERT_TRUE(ui.service.MessageTexts().contains(stored)) << ui.service.MessageTexts().join('|').toStdString();
    ASSERT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username=:kav_username")), 1);
    ASSERT_NE(Count(QStringLiteral("SELECT std1_auto FROM user_tbl WHERE kav_username=:kav_username")), formerStdId);
    // The ids the card's rows took are counted, though the deletion wrote after them.
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM autono_tbl WHERE std_auto>=(SELECT MAX(std1_auto) FROM "
                                   "user_tbl) AND logon_auto>=(SELECT MAX(logon_auto) FROM user_tbl)")),
              1);
    storage.ForEachFailure(
        [&] {
            QFile::remove(gDBPath + "-journal");
            ASSERT_TRUE(WriteAll(gDBPath, snapshot));
        },
        readAgain,
        [&] {
            ASSERT_TRUE(DatabaseIntact(gDBPath));
            const QStringList texts = ui.service.MessageTexts();
            SCOPED_TRACE(texts.join('|').toStdString());
            ASSERT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username=:kav_username")), 1);
            const int64_t stdId = Count(QStringLiteral("SELECT std1_auto FROM user_tbl WHERE kav_username=:kav_username"));
            const int64_t formerStdRows =
                Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl WHERE std_auto=%1").arg(formerStdId));
            EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl s JOIN user_tbl u ON s.std_auto=u.std1_auto")),
                      1);
            if (stdId != formerStdId) {
                EXPECT_EQ(formerStdRows, 0);
                EXPECT_TRUE(texts.contains(stored));
                return;
            }
            // Nothing stored: the former row with its area, and the write's failure said.
            EXPECT_EQ(formerStdRows, 1);
            EXPECT_FALSE(texts.contains(stored));
            EXPECT_EQ(ui.service.Messages().back().icon, MsgIcon::Error);
            // The disk works again: the same read completes.
            readAgain();
            EXPECT_TRUE(ui.service.MessageTexts().contains(stored));
            EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username=:kav_username")), 1);
            EXPECT_NE(Count(QStringLiteral("SELECT std1_auto FROM user_tbl WHERE kav_username=:kav_username")),
                      formerStdId);
            EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl WHERE std_auto=%1").arg(formerStdId)), 0);
        });
}

// A failed write leaves the property dialog open with the card's data: its
// execute button again stores them, in place of the former row.
TEST_F(KeyReadCommandTest, RegisteredCardStoredByASecondExecuteAfterAFailedWrite)
{
    ScopedClock clock(QDateTime(QDate(2030, 6, 1), QTime(9, 0)));
    IssueAlice();
    const int64_t formerStdId =
        Count(QStringLiteral("SELECT std1_auto FROM user_tbl WHERE issue_status=10 AND kav_username=:kav_username"));
    const int64_t formerLogonId =
        Count(QStringLiteral("SELECT logon_auto FROM user_tbl WHERE issue_status=10 AND kav_username=:kav_username"));
    FailingStorage storage;
    storage.FailAt(1, SQLITE_FULL, true);
    m_execClicks = 2;
    ui.service.PushAnswer(MsgOk);
    ui.service.PushAnswer(MsgYes);  // the Windows password was generated
    AnswerDialogs(QString());
    ReadCard();
    storage.Disarm();
    const QStringList texts = ui.service.MessageTexts();
    ASSERT_EQ(texts.size(), 4) << texts.join('|').toStdString();
    EXPECT_EQ(ui.service.Messages()[2].icon, MsgIcon::Error);
    EXPECT_EQ(texts[3], "認証キーから読み込んだデータを登録しました。");
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username=:kav_username")), 1);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username=:kav_username AND issue_status=10 "
                                   "AND std1_auto NOT IN(0,%1) AND logon_auto NOT IN(0,%2) AND serialno='%3'")
                        .arg(formerStdId)
                        .arg(formerLogonId)
                        .arg(m_serial)),
              1);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl s JOIN user_tbl u ON s.std_auto=u.std1_auto")), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM std_tbl")), 1);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM logon_tbl")), 1);
}

TEST_F(KeyReadCommandTest, CardIntoAnEmptyDatabaseAddsTheUser)
{
    ScopedClock clock(QDateTime(QDate(2030, 6, 1), QTime(9, 0)));
    IssueAlice();
    for (const char* table : {"user_tbl", "user_tbl_log", "std_tbl", "std_tbl_log", "logon_tbl", "logon_tbl_log"}) {
        Exec(QStringLiteral("DELETE FROM ") + QLatin1String(table));
    }
    ui.service.PushAnswer(MsgYes);
    AnswerDialogs(QStringLiteral("carol"));
    ReadCard();
    EXPECT_EQ(m_readDialogs, 1);
    EXPECT_EQ(m_propertyDialogs, 1);
    EXPECT_TRUE(m_nameEnabled);
    EXPECT_TRUE(m_shownName.isEmpty());
    const QStringList texts = ui.service.MessageTexts();
    ASSERT_EQ(texts.size(), 2) << texts.join('|').toStdString();
    EXPECT_EQ(texts[1], "認証キーから読み込んだデータを登録しました。");
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username=:kav_username"),
                    QStringLiteral("carol")),
              1);
    EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE kav_username=:kav_username AND std1_auto>0 "
                                   "AND logon_auto>0 AND serialno='%1'")
                        .arg(m_serial),
                    QStringLiteral("carol")),
              1);
    EXPECT_EQ(ListedNames(), QStringList{"carol"});
}

}  // namespace
}  // namespace kav::test
