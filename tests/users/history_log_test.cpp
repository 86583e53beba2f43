// The history records of a card operation, deciphered through the QDV and
// compared with their comma text, and a history line that cannot be written.

#include "core/binding/kav_lib.h"
#include "core/current_user/kav_current_user.h"
#include "core/log/kav_history_log.h"
#include "core/log/kav_log_paths.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/ui/kav_ui.h"
#include "devices/kav_sim_control.h"
#include "tests/support/file_size_limit.h"
#include "tests/users/users_db_fixture.h"

#include <QDate>
#include <QFileInfo>

namespace kav::test {
namespace {

// Opens a history log for a fixed day on top of the user database and reads it back as text. The
// tests compare what a reader with the key would see, not the ciphered bytes.
class HistoryLogTest : public UsersDbTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the log path is built from gDataFolder and gDBPath;
        // TearDown closes the log before the base clears up.
        UsersDbTest::SetUp();
        m_path = HistoryLogPath(gDataFolder, gDBPath, QDate(2031, 1, 2));
        ASSERT_TRUE(OpenHistoryLog(m_path));
    }
    void TearDown() override
    {
        CloseHistoryLog();
        UsersDbTest::TearDown();
    }

    // Splits the file into records of fixed size, deciphers each one through the QDV with the
    // startup key and returns the texts in file order.
    QStringList ReadLines()
    {
        // The log is still open for writing, so buffered records must reach the file before it is
        // read by path.
        gHistoryFile.flush();
        const QByteArray all = ReadAll(m_path);
        // A remainder would mean a partial record, and the loop below would pass over it silently.
        EXPECT_EQ(all.size() % kHistoryRecordSize, 0);
        QStringList lines;
        for (qsizetype at = 0; at + kHistoryRecordSize <= all.size(); at += kHistoryRecordSize) {
            QByteArray plain(kHistoryRecordSize, '\0');
            char qdvNo[5] = {};
            char status[5] = {};
            EXPECT_EQ(
                proc::KavQdvNewDecipherDataAnyKey(kHistoryRecordSize, reinterpret_cast<const uint8_t*>(gStartupKeyId),
                                                  1, qdvNo, reinterpret_cast<const uint8_t*>(all.constData() + at),
                                                  reinterpret_cast<uint8_t*>(plain.data()), status),
                0);
            // The last byte is zero in each record, so the search for the end of the text below
            // finds one.
            EXPECT_EQ(plain.back(), '\0');
            // Text that is not valid in the ANSI code page becomes "?", which fails the comparison
            // instead of ending the test.
            lines << DecodeCodePage(plain.left(plain.indexOf('\0')), kCodePageAnsi).value_or(QStringLiteral("?"));
        }
        return lines;
    }

    QString m_path;
};

TEST_F(HistoryLogTest, ACardIssueWritesOneRecordPerTouchedArea)
{
    ASSERT_EQ(RegisterUser(QStringLiteral("yamada")), 0);
    EXPECT_TRUE(ReadLines().isEmpty());  // registration writes no history

    UserData data;
    data.comment = QStringLiteral("floor 3, east");
    AreaTasks tasks = kStd1AndLogon(kIssue);
    // Gives the logon area another task than standard area 1: its record begins with 更新, while the
    // second item of both stays 発行, the operation on the card.
    tasks[4] = kUpdate;
    ASSERT_EQ(RunCommand(QStringLiteral("yamada"), cmd::kKeyIssue, issue_state::kFirst, issue_state::kFirst, false,
                         tasks, data),
              0);
    // The date is taken from the stored row because the test does not fix the clock; log and
    // database must agree on it.
    const QString date = SystemTimeText(gUserRow.key_date);
    EXPECT_EQ(
        ReadLines(),
        QStringList({QStringLiteral("発行,発行,\"") + date +
                         QStringLiteral("\",yamada,0123456789ABCDEF,標準エリア1,Office,S1,OP1,20301231,100000000"),
                     QStringLiteral("更新,発行,\"") + date +
                         QStringLiteral("\",yamada,0123456789ABCDEF,ログオンエリア,taro,\"Taro Yamada\","
                                        "\"floor 3, east\",alias,20301231,,DOM,group;1,1,0,0")}));
}

TEST_F(HistoryLogTest, RemoteOperationsNameThemselves)
{
    ASSERT_EQ(RegisterUser(QStringLiteral("yamada")), 0);
    ASSERT_EQ(FirstIssue(QStringLiteral("yamada")), 0);
    ASSERT_EQ(RemoteUpdate(QStringLiteral("yamada")), 0);
    const QStringList lines = ReadLines();
    // Two records come from the first issue and two from the remote update, so the remote ones are
    // at 2 and 3.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("リモート更新,更新,"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("リモート更新,更新,"))) << lines[3].toStdString();
}

TEST_F(HistoryLogTest, ALineThatCannotBeWrittenIsReportedAndTheUserStillStored)
{
    ASSERT_EQ(RegisterUser(QStringLiteral("yamada")), 0);
    // Installed after the registration, so that the messages compared below come from the issue
    // alone.
    kav::ScopedRecordingUi ui;
    // Makes a cipher call fail while the history is written: one of the two records is lost, and
    // the issue must still return 0.
    ASSERT_EQ(KavSimInject("KavQdvNewCipherDataAnyKey", 1, "0009"), KAV_SIM_OK);
    ASSERT_EQ(FirstIssue(QStringLiteral("yamada")), 0) << m_message.toStdString();
    EXPECT_EQ(ui.service.MessageTexts(), QStringList({HistoryWriteFailedText()}));
    EXPECT_EQ(ReadLines().size(), 1);  // the logon area's line went through
    // The user row is stored although its history is incomplete.
    EXPECT_EQ(Rows(QStringLiteral("user_tbl"), 10), 1);
}

// A record cut short by a full disk is taken back: the records written
// after it still start on their 500-byte bounds and decipher.
TEST_F(HistoryLogTest, ARecordCutShortIsTakenBack)
{
    // This record fills bytes 0 to 499; each attempt below starts at byte 500.
    ASSERT_TRUE(WriteHistoryLine(QStringLiteral("first")));
    // The limits 500, 501 and 999 let none, one and 499 bytes of the second record through: the
    // two edges of a partial write and the smallest one.
    for (const rlim_t limit : {rlim_t(kHistoryRecordSize), rlim_t(kHistoryRecordSize + 1),
                               rlim_t(2 * kHistoryRecordSize - 1)}) {
        EXPECT_FALSE(WithFileSizeLimit(limit, [] { return WriteHistoryLine(QStringLiteral("cut")); }));
        // Back at 500 bytes after each attempt, so the next one starts from the same place.
        EXPECT_EQ(QFileInfo(m_path).size(), kHistoryRecordSize) << limit;
    }
    // Succeeds once the limit is gone, which shows that the failed writes did not leave the log
    // unusable.
    ASSERT_TRUE(WriteHistoryLine(QStringLiteral("second")));
    EXPECT_EQ(ReadLines(), QStringList({QStringLiteral("first"), QStringLiteral("second")}));
}

TEST_F(HistoryLogTest, NoLogOpenIsReportedToo)
{
    ASSERT_EQ(RegisterUser(QStringLiteral("yamada")), 0);
    // TearDown closes the log once more, so CloseHistoryLog has to accept a log that is already
    // closed.
    CloseHistoryLog();
    kav::ScopedRecordingUi ui;
    ASSERT_EQ(FirstIssue(QStringLiteral("yamada")), 0);
    // One message for the whole issue, although two areas have a record to write.
    EXPECT_EQ(ui.service.MessageTexts(), QStringList({HistoryWriteFailedText()}));
    EXPECT_EQ(Rows(QStringLiteral("user_tbl"), 10), 1);
}

}  // namespace
}  // namespace kav::test
