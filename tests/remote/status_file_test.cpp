/*
 * Pins down the status file exchange from name to deletion: which file names match, how a record
 * is laid out and enciphered under a key derived from the user name, and how a read turns folder
 * contents into an outcome. The fixture enciphers records with the production code, puts them in a
 * fake folder and reads them back by name prefix, so writer and reader are checked against each
 * other. A read returns 0 even when nothing qualifies, with the outcome telling the cases apart,
 * and 9 with a message when the folder or file cannot be read.
 */
#include "remote/remote_status_file.h"

#include <gtest/gtest.h>
#include <cstring>

#include "remote/remote_check_key.h"
#include "tests/remote/fake_share_folder.h"
#include "tests/support/test_support.h"

namespace kav::test {
namespace {

const QString kName = QStringLiteral("KD-yamada-0123456789ABCDEF-20240226(20240226-20240303).log");

class StatusFileTest : public ::testing::Test {
protected:
    // The user name feeds the key, so it must be the name Read() asks for, "yamada", wherever the
    // content is to be deciphered. EXPECT is used because gtest's fatal ASSERT needs a void
    // function; after a failure the test goes on with whatever file holds.
    QByteArray File(const QString& user, uint32_t flag, const QString& detail = {})
    {
        StatusRecord record;
        record.flag = flag;
        record.detail = detail;
        QByteArray file;
        QString error;
        EXPECT_TRUE(EncipherStatusFile(user, record, file, error)) << error.toStdString();
        return file;
    }

    int Read(const QString& prefix, bool reading = true)
    {
        // Only the error text is reset; m_result still holds the previous read's values when it is
        // passed in.
        m_error.clear();
        return ReadStatusFile(m_folder, QStringLiteral("yamada"), prefix, reading, m_result, m_error);
    }

    TempWorld m_world;
    FakeShareFolder m_folder;
    StatusFileResult m_result;
    QString m_error;
    // Built from a lower-case serial, yet it has to find kName, whose serial is in upper case.
    const QString m_prefix = StatusFilePrefix("yamada", "0123456789abcdef", "20240226");
};

TEST(StatusFileName, PatternAsGiven)
{
    struct Case {
        const char* name;
        bool matches;
    } const cases[] = {
        {"KD-yamada-0123456789ABCDEF-20240226(20240226-20240303).log", true},
        {"KD-a-b-c-0123456789ABCDEF-20240226(20240226-20240303).log", true},    // dashes in the name
        {"KD-山田-0123456789ABCDEF-20240226(20240226-120240303).log", true},    // five-digit year of the end
        {"KD-yamada-0123456789abcdef-20240226(20240226-20240303).log", false},  // lower-case serial
        {"KD-yamada-0123456789ABCDE-20240226(20240226-20240303).log", false},   // 15 digits
        {"KD-yamada-0123456789ABCDEF-20240226(20240226-20240303).LOG", false},
        {"kd-yamada-0123456789ABCDEF-20240226(20240226-20240303).log", false},
        {"KD-yamada-0123456789ABCDEF-20240226(20240226-20240303).dat", false},
        {"KD--0123456789ABCDEF-20240226(20240226-20240303).log", false},       // no user name
        {"KD-yamada-0123456789ABCDEF-２０240226(20240226-20240303).log", false},  // full-width digits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StatusFileNamePattern().match(QString::fromUtf8(c.name)).hasMatch(), c.matches) << c.name;
    }
}

TEST(StatusFileName, SearchKeyTakesTheDataDateAsYmdAndTheSerialInUpperCase)
{
    EXPECT_EQ(StatusDateKey(QDate(2024, 2, 6)), "20240206");
    EXPECT_EQ(StatusFilePrefix("Yamada", "0123456789abcdef", "20240226"), "KD-Yamada-0123456789ABCDEF-20240226");
}

TEST_F(StatusFileTest, KeyIsTheNamePaddedToSixteenCharactersEnciphered)
{
    // The reference value: the whole padded text is enciphered as UTF-8 and the first 8 bytes are
    // the key.
    const auto expected = [](const QString& text) {
        QByteArray out;
        EXPECT_EQ(Key8Encipher(RemoteCheckKey(), text.toUtf8(), out), 0);
        return out.left(8);
    };
    QByteArray key;
    QString error;
    ASSERT_TRUE(DeriveStatusFileKey("abc", key, error));
    EXPECT_EQ(key, expected("abc" + QString(13, ' ')));
    // 18 characters are already past sixteen, so no spaces are added.
    ASSERT_TRUE(DeriveStatusFileKey("0123456789abcdefXY", key, error));
    EXPECT_EQ(key, expected("0123456789abcdefXY"));
    // Three UTF-16 units but two characters, so 14 spaces follow; padding by QString::size() would
    // add 13 and give a different text.
    ASSERT_TRUE(DeriveStatusFileKey(QStringLiteral("𠮷野"), key, error));
    EXPECT_EQ(key, expected(QStringLiteral("𠮷野") + QString(14, ' '))) << "a surrogate pair counts once";
    EXPECT_EQ(RemoteCheckKey(), "TOVBELQE");
}

TEST_F(StatusFileTest, FlagAndDetailDecideTheOutcome)
{
    m_folder.files = {{kName, File("yamada", 0)}};
    ASSERT_EQ(Read(m_prefix), 0) << m_error.toStdString();
    EXPECT_EQ(m_result.outcome, kStatusUpdated);
    EXPECT_EQ(m_result.fileName, kName);
    EXPECT_TRUE(m_folder.removed.isEmpty()) << "deleting is the caller's, after the outcome is stored";

    // 0x100 has a zero low byte, so a test of that byte alone would take this failure for an
    // update.
    m_folder.files = {{kName, File("yamada", 0x100, QStringLiteral("カードエラー"))}};
    ASSERT_EQ(Read(m_prefix), 0);
    EXPECT_EQ(m_result.outcome, kStatusFailed) << "only the second byte of the flag is set";
    EXPECT_EQ(m_result.detail, QStringLiteral("カードエラー"));

    // The failed record is still in the folder, but with reading off the outcome says only that a
    // file exists.
    ASSERT_EQ(Read(m_prefix, false), 0);
    EXPECT_EQ(m_result.outcome, kStatusFound);
}

TEST_F(StatusFileTest, NamesAndSizesThatDoNotQualifyAreIgnored)
{
    const QByteArray good = File("yamada", 0);
    // All the entries are listed together, so a single one wrongly accepted would change the
    // outcome from kStatusNoFile.
    m_folder.files = {
        {QString(kName).replace("0123456789ABCDEF", "0123456789abcdef"), good},
        {kName, good.left(290)},
        {QString(kName).replace(".log", ".log.tmp"), good},
        {QString(kName).replace("yamada", "yamada2"), good},  // another user's file with a longer name
        {kName + "x", good},
    };
    m_folder.files.push_back({kName, good + 'x'});
    ASSERT_EQ(Read(m_prefix), 0);
    EXPECT_EQ(m_result.outcome, kStatusNoFile);

    // Name and content would qualify; only the folder mark rules the entry out.
    m_folder.files = {{kName, good, true}};
    ASSERT_EQ(Read(m_prefix), 0);
    EXPECT_EQ(m_result.outcome, kStatusNoFile) << "a folder of that name";
}

TEST_F(StatusFileTest, TheLastQualifyingFileListedWins)
{
    // Only the first date in the parentheses changes, which lies beyond the prefix, so both files
    // match it.
    const QString other = QString(kName).replace("(20240226-", "(20240227-");
    m_folder.files = {{kName, File("yamada", 0)}, {other, File("yamada", 1, "second")}};
    ASSERT_EQ(Read(m_prefix), 0);
    EXPECT_EQ(m_result.fileName, other);
    EXPECT_EQ(m_result.outcome, kStatusFailed);
}

TEST_F(StatusFileTest, FailuresAreErrorsNeverNoFile)
{
    m_folder.listStatus = platform::share_status::kBadNetName;
    EXPECT_EQ(Read(m_prefix), 9);
    EXPECT_EQ(m_error, "更新状態の確認に失敗しました。\r\n[Status = 67]");

    // The listing has to succeed again, or the read failure set next would not be reached.
    m_folder.listStatus = 0;
    m_folder.files = {{kName, File("yamada", 0)}};
    m_folder.readStatus = platform::share_status::kAccessDenied;
    EXPECT_EQ(Read(m_prefix), 9);
    EXPECT_EQ(m_error, "更新状態ファイルのオープンに失敗しました。");

    m_folder.readStatus = platform::share_status::kGenFailure;
    EXPECT_EQ(Read(m_prefix), 9);
    EXPECT_EQ(m_error, "更新状態の確認に失敗しました。");
}

TEST_F(StatusFileTest, DeletionFailureGivesTheStatusAsTwoDigits)
{
    m_folder.files = {{kName, File("yamada", 0)}};
    QString error;
    m_folder.removeStatus = platform::share_status::kAccessDenied;
    EXPECT_FALSE(DeleteStatusFile(m_folder, kName, error));
    EXPECT_EQ(error, "05");
    m_folder.removeStatus = 0;
    EXPECT_TRUE(DeleteStatusFile(m_folder, kName, error));
    EXPECT_TRUE(m_folder.files.empty());
}

TEST(StatusRecordLayout, FieldsAtTheirOffsets)
{
    StatusRecord record;
    // Four different bytes make the order visible: the low byte 04 comes first, at offset 26.
    record.flag = 0x01020304;
    record.detail = QStringLiteral("失敗しました");
    record.head = "20240101120000";
    const QByteArray plain = BuildStatusRecord(record);
    ASSERT_EQ(plain.size(), 291);
    EXPECT_EQ(plain.mid(26, 4), QByteArray("\x04\x03\x02\x01", 4));
    // Six characters of two bytes each in the Japanese ANSI code page fill offsets 34 to 45, which
    // puts the terminating zero at 46.
    EXPECT_EQ(plain.mid(34, 12), QByteArray("\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd"));
    EXPECT_EQ(plain.at(46), '\0');
    const StatusRecord back = ParseStatusRecord(plain);
    EXPECT_EQ(back.flag, record.flag);
    EXPECT_EQ(back.detail, record.detail);
}

}  // namespace
}  // namespace kav::test
