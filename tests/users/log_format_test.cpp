// Formats of the logs: comma text, the error-log line, the emergency validity,
// the history record and the log paths.

#include "core/log/kav_emergency_log.h"
#include "core/log/kav_error_log.h"
#include "core/log/kav_history_log.h"
#include "core/log/kav_log_items.h"
#include "core/text/code_page.h"
#include "core/state/kav_global.h"
#include "core/log/kav_log_paths.h"
#include "core/ui/kav_ui.h"
#include "tests/support/test_support.h"
#include "core/state/kav_clock.h"

#include <gtest/gtest.h>

#include <QDir>

namespace kav {
namespace {

// An item is put in quotes only when it needs them, and quotes inside are doubled. An empty item
// stays empty without quotes, and the full-width space does not count as a blank.
TEST(LogItemsTest, QuotesItemsWithBlanksCommasQuotesAndControls)
{
    const struct {
        const char* item;
        const char* written;
    } cases[] = {
        {"plain", "plain"},
        {"a b", "\"a b\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"tab\there", "\"tab\there\""},
        {"", ""},
        {"全角　空白", "全角　空白"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteLogItem(QString::fromUtf8(c.item)), QString::fromUtf8(c.written)) << c.item;
    }
    // The empty item keeps its place between two commas, so later items do not move to another
    // column.
    EXPECT_EQ(JoinLogItems({QStringLiteral("a"), QString(), QStringLiteral("c,d")}), QStringLiteral("a,,\"c,d\""));
}

// The bracket holds kind, code and location in lower-case hexadecimal. Code and location have at
// least four digits: 0x14 gives 0014 and 0 gives 0000, while 0x0A011001 gives a011001 without its
// leading zero.
TEST(ErrorLogTest, LineFormat)
{
    const QDateTime when(QDate(2024, 4, 1), QTime(9, 5, 7, 42));
    TKavResult result;
    result.Kind = kKindCard;
    result.Code = 0x63C2;
    result.Location = 0x0A011001;
    EXPECT_EQ(FormatErrorLogLine(when, QStringLiteral("yamada"), QStringLiteral("標準エリア1"), result),
              QStringLiteral("2024/04/01 09:05:07.042 発行者パスワードエラー[ IC:63c2:a011001 ] 標準エリア1 "
                             "ユーザー名[ yamada ]"));
    // A kind without a short name such as IC is printed as a number.
    result.Kind = 0x12345;
    result.Code = 0x14;
    result.Location = 0;
    EXPECT_EQ(FormatErrorLogLine(when, QString(), QStringLiteral("ログオンエリア"), result),
              QStringLiteral("2024/04/01 09:05:07.042 発行者パスワードエラー[ 12345:0014:0000 ] ログオンエリア "
                             "ユーザー名[  ]"));
}

// A default result is a success; false says here that no line was written.
TEST(ErrorLogTest, NothingForASuccess)
{
    EXPECT_FALSE(WriteErrorLog(QStringLiteral("u"), QStringLiteral("標準エリア1"), TKavResult{}));
}

TEST(ErrorLogTest, AppendsAnsiLinesIntoItsFolder)
{
    test::TempWorld world;
    // The fixed clock decides both the day in the file name and the time in the line, so the path
    // can be built below.
    const ScopedClock clock(QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9, 10)));
    gDataFolder = world.Path();
    TKavResult result;
    result.Kind = kKindCard;
    result.Code = 0x6983;
    result.Location = 0x0A012001;
    ASSERT_TRUE(WriteErrorLog(QStringLiteral("山田"), QStringLiteral("ログオンエリア"), result));
    // The second write must append: a file opened afresh would hold one line only.
    ASSERT_TRUE(WriteErrorLog(QStringLiteral("山田"), QStringLiteral("ログオンエリア"), result));
    const QByteArray bytes = test::ReadAll(ErrorLogPath(world.Path(), QDate(2031, 5, 6)));
    // A file that is not valid ANSI text becomes an empty string and fails at the count of lines
    // below.
    const QString text = DecodeCodePage(bytes, kCodePageAnsi).value_or(QString());
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Two lines, each ended by CR LF, split into three parts; the last is the empty rest checked
    // at the end.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2031/05/06 07:08:09.010 "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" 発行者パスワードエラー[ IC:6983:a012001 ] ログオンエリア ユーザー名[ 山田 ]")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].isEmpty());
    // The folder goes away with world, so the global path must not stay behind for later tests.
    gDataFolder.clear();
}

TEST(EmergencyLogTest, AppendsUtf8LinesAndSaysOnceWhenItsFolderCannotBeMade)
{
    test::TempWorld world;
    const ScopedClock clock(QDateTime(QDate(2031, 5, 6), QTime(7, 8, 9)));
    gDataFolder = world.Path();
    ASSERT_TRUE(WriteEmergencyLog(QStringLiteral("鈴木"), QStringLiteral("PC01"), 1, QDate(2024, 4, 1)));
    const QByteArray bytes = test::ReadAll(EmergencyLogPath(world.Path(), QDate(2031, 5, 6)));
    // The stamp is quoted because it contains a blank. Unlike the error log, the bytes are
    // compared directly as UTF-8.
    EXPECT_TRUE(bytes.startsWith("\"2031/05/06 07:08:09\",")) << bytes.toStdString();
    EXPECT_TRUE(bytes.endsWith(",2024/04/01,鈴木,PC01\r\n")) << bytes.toStdString();

    // A file where the folder should be: nothing is written and one message says so.
    const QString blocked = world.File("blocked");
    ASSERT_TRUE(test::WriteAll(blocked, "x"));
    // Confirms that the path is a file and not a folder, so no log folder can be made below it.
    ASSERT_TRUE(QDir(blocked).exists() == false);
    gDataFolder = blocked;
    ScopedRecordingUi ui;
    EXPECT_FALSE(WriteEmergencyLog(QStringLiteral("鈴木"), QStringLiteral("PC01"), 1, QDate(2024, 4, 1)));
    // Exactly one message, from the folder step; the failed write adds none of its own.
    EXPECT_EQ(ui.service.MessageTexts(), QStringList({QStringLiteral("ログフォルダを作成できません。")}));
    gDataFolder.clear();
}

TEST(EmergencyLogTest, ValidityAndLine)
{
    EXPECT_EQ(EmergencyValidityText(QDate(2024, 4, 1), 1), QStringLiteral("2024/04/01"));
    // The first day counts: 3 days from 1 April end on 3 April, and a single day is written
    // without a range.
    EXPECT_EQ(EmergencyValidityText(QDate(2024, 4, 1), 3), QStringLiteral("2024/04/01 - 2024/04/03"));
    const QDateTime when(QDate(2024, 4, 1), QTime(23, 59, 58));
    // The operator name is cut to 20 characters, "operator_with_a_very". The empty item leaves two
    // commas together, and the range and "PC 01" are quoted for their blanks.
    EXPECT_EQ(
        FormatEmergencyLogLine(when, QStringLiteral("operator_with_a_very_long_name"), QString(), QDate(2024, 4, 1), 3,
                               QStringLiteral("suzuki"), QStringLiteral("PC 01")),
        QStringLiteral("\"2024/04/01 23:59:58\",operator_with_a_very,,\"2024/04/01 - 2024/04/03\",suzuki,\"PC 01\""));
}

TEST(HistoryRecordTest, TextIsCutAtACharacterBoundaryBeforeTheLastByte)
{
    const QByteArray record = HistoryPlainRecord(QStringLiteral("発行,") + QString(300, u'あ'));
    ASSERT_EQ(record.size(), kHistoryRecordSize);
    // "発行," is 5 bytes; 247 two-byte characters fit before byte 499.
    EXPECT_EQ(record.indexOf('\0'), 5 + 247 * 2);
    EXPECT_EQ(record.back(), '\0');
    const QByteArray replaced = HistoryPlainRecord(QStringLiteral("a한b"));
    // A character outside the code page turns into one "?". The length is given so that the
    // closing zero is compared too.
    EXPECT_EQ(replaced.left(4), QByteArray("a?b\0", 4));
}

TEST(LogPathsTest, FoldersBesideTheDatabase)
{
    const QDate day(2024, 4, 1);
    // The folder takes the database's name without its extension: site.kvdb gives "Log Files
    // site". The error and emergency logs do not depend on the database.
    EXPECT_EQ(HistoryLogPath(QStringLiteral("/data"), QStringLiteral("/data/site.kvdb"), day),
              QStringLiteral("/data/Log Files site/20240401-TOKENDESK.log"));
    EXPECT_EQ(ErrorLogPath(QStringLiteral("/data"), day),
              QStringLiteral("/data/Log Files Error/20240401-TOKENDESK_Error.log"));
    // The slash at the end of the data folder must not be doubled in the path.
    EXPECT_EQ(EmergencyLogPath(QStringLiteral("/data/"), day),
              QStringLiteral("/data/Emg Log Files/20240401-TOKENDESK_Emg.log"));
}

}  // namespace
}  // namespace kav
