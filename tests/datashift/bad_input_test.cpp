// Input that must neither leak nor hang: passwords of refused lines kept out
// of the error file however the items shift, an error file for its owner
// only, bytes outside the code page, over-long lines, and extension files
// that are not regular files.

#include "datashift/conversion_run.h"
#include "datashift/db_info_line.h"
#include "datashift/error_file.h"
#include "datashift/line_reader.h"

#include "core/text/code_page.h"
#include "core/ui/kav_ui.h"
#include "tests/datashift/memory_target.h"
#include "tests/datashift/qstring_print.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/shifted_items.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <random>
#include <sys/stat.h>

namespace kav::datashift {
namespace {

// 42 items: a user with standard area 1 and a password in each of items 22 to 26.
QStringList Items(const QString& name)
{
    // The items not set below stay empty but still count, so the joined line has kDbInfoItemCount
    // items and splits as it should.
    QStringList items(kDbInfoItemCount);
    items[1] = name;
    items[2] = "AREA1";
    items[4] = "OP1";
    items[5] = "20301231";
    items[6] = "111111111";
    // The values run from Pw22x to Pw26x. They share the start "Pw2", so one search for that text
    // finds a leak of any of them, or of either half of a split one such as "Pw23a Pw23b".
    for (int i = kUnreadItemFirst; i <= kUnreadItemLast; ++i) items[i] = QStringLiteral("Pw%1x").arg(i);
    return items;
}

// Extra (> 0) or missing (< 0) commas ten items before the passwords and two after them.
void ShiftAround(QStringList& items, int before, int after)
{
    // The later position goes first: adding or dropping items at 12 would move whatever stands at
    // 28, while a change at 28 leaves 12 where it is.
    test::ShiftAt(items, kUnreadItemLast + 2, after);
    test::ShiftAt(items, kUnreadItemFirst - 10, before);
}

QByteArray Sjis(const QString& text)
{
    // The result is dereferenced unchecked, so callers may pass only text the code page can hold.
    // A byte that is no valid text has to be put in after this call.
    return *EncodeCodePage(text, kCodePageAnsi);
}

// Each test writes an input with Input, converts it with Run into the in-memory target and reads
// the error file back with ErrorLines. Target, messages and progress belong to the fixture, so two
// runs in one test share them.
class BadInput : public ::testing::Test {
protected:
    QString Input(const QByteArray& content)
    {
        // The name is fixed, so a second call within a test writes to the same path, and to the
        // same error file path with it.
        const QString path = world.File("users.csv");
        EXPECT_TRUE(test::WriteAll(path, content));
        return path;
    }
    ConversionOutcome Run(const QString& path) { return ConvertDbInfoFile(path, target, progress); }
    QStringList ErrorLines(const QString& path)
    {
        const QByteArray bytes = test::ReadAll(ErrorFilePath(path));
        // Latin-1 gives one character per byte, so Japanese messages come out garbled but ASCII
        // markers such as "Pw2" can still be searched for. Skipping empty parts drops the piece
        // after the last line end, which makes the size the number of error lines.
        return QString::fromLatin1(bytes).split("\r\n", Qt::SkipEmptyParts);
    }

    test::TempWorld world;
    ScopedRecordingUi ui;
    MemoryTarget target;
    CountingProgress progress;
};

TEST_F(BadInput, NoPasswordReachesTheErrorFileHoweverTheItemsShift)
{
    struct Case {
        const char* what;
        std::function<void(QStringList&)> change;
    };
    // The order matters: the checks below treat the first two cases as lines that split correctly.
    // New cases that shift items belong after them.
    const std::vector<Case> cases = {
        {"refused with every item in place", [](QStringList&) {}},
        {"password quoted with a blank", [](QStringList& i) { i[25] = "|Pw25a Pw25b|"; }},
        {"blank inside an unquoted password", [](QStringList& i) { i[23] = "Pw23a Pw23b"; }},
        {"comma inside an unquoted password", [](QStringList& i) { i[24] = "Pw24a,Pw24b"; }},
        {"an item missing earlier", [](QStringList& i) { i.removeAt(5); }},
        {"two items missing earlier", [](QStringList& i) { i.removeAt(3), i.removeAt(8); }},
        {"quoted item followed directly by text", [](QStringList& i) { i[4] = "|OP|1"; }},
        {"a missing item and a split password", [](QStringList& i) { i[23] = "Pw23a Pw23b", i.removeAt(10); }},
        {"unterminated quote earlier", [](QStringList& i) { i[4] = "|OP1"; }},
        {"split password with the last item missing", [](QStringList& i) { i[22] = "Pw22a Pw22b", i.removeLast(); }},
        // The number of items kept: the shift before the passwords made up for after them.
        {"an extra comma before, one fewer after", [](QStringList& i) { ShiftAround(i, 1, -1); }},
        {"a missing comma early, an extra one late", [](QStringList& i) { ShiftAround(i, -1, 1); }},
        {"two extra before, two fewer after", [](QStringList& i) { ShiftAround(i, 2, -2); }},
        {"two fewer before, two extra after", [](QStringList& i) { ShiftAround(i, -2, 2); }},
    };
    target.registeredNames = QStringList{"dup"};  // refuses the lines that split as they should
    QByteArray content;
    for (const Case& c : cases) {
        QStringList items = Items("dup");
        // The change works on the finished items. With ShiftAround(i, 1, -1) the passwords move
        // from 22..26 to 23..27 while the total stays 42, so masking by fixed positions alone
        // would let Pw26x through.
        c.change(items);
        content += Sjis(items.join(u',')) + "\r\n";
    }
    // Queued ahead of Run, because the conversion asks its question about the refused lines while
    // it is running.
    ui.service.PushAnswer(MsgNo);
    const QString path = Input(content);
    const ConversionOutcome outcome = Run(path);
    EXPECT_EQ(outcome.refused, int(cases.size()));
    // No case may be stored. The loop names those that were, which a bare count would not.
    for (const DbInfoUser& user : target.stored) ADD_FAILURE() << "stored: " << user.userName.toStdString();
    const QStringList lines = ErrorLines(path);
    // Error lines are matched to cases by position, so a wrong number has to stop the test before
    // lines[n] is read.
    ASSERT_EQ(lines.size(), qsizetype(cases.size()));
    for (size_t n = 0; n < cases.size(); ++n) {
        EXPECT_FALSE(lines[qsizetype(n)].contains("Pw2")) << cases[n].what << ": " << lines[qsizetype(n)].toStdString();
        if (n < 2) {  // a line that splits as it should keeps what tells it apart
            EXPECT_TRUE(lines[qsizetype(n)].contains(",dup,")) << cases[n].what;
        }
    }
}

// Tests the masking decision by itself, without a conversion: FirstMaskedItem gives the index from
// which a line's items are hidden.
TEST(PasswordItems, OnlyTheNameItemsOfALineThatReachesItsPasswordsStay)
{
    const auto line = [](const std::function<void(QStringList&)>& change) {
        QStringList items(kDbInfoItemCount, "a");
        change(items);
        return items.join(u',');
    };
    struct Case {
        const char* what;
        QString line;
        // The first item to be masked: 2 keeps items 0 and 1, which hold the serial number and the
        // user name, and 0 masks the whole line.
        int first;
    };
    // The edge lies at item 22, the first password: mid(0, 23) ends with that item and gives 2,
    // while mid(0, 22) stops at item 21 and gives 0.
    const Case cases[] = {
        {"as laid out", line([](QStringList&) {}), 2},
        {"the items shifted, their number kept", line([](QStringList& i) { ShiftAround(i, 1, -1); }), 2},
        {"an item in excess", line([](QStringList& i) { i.append("b"); }), 2},
        {"just long enough to reach the first password", line([](QStringList& i) { i = i.mid(0, 23); }), 2},
        {"too short to reach it", line([](QStringList& i) { i = i.mid(0, 22); }), 0},
        {"an unclosed quote in the user name", line([](QStringList& i) { i[1] = "|a"; }), 0},
        {"empty", QString(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstMaskedItem(c.line, kDbInfoPasswordItems), c.first) << c.what;
    }
}

TEST_F(BadInput, NoPasswordOfARandomlyShiftedLineReachesTheErrorFile)
{
    std::mt19937 random(39);  // fixed: a failure repeats
    target.registeredNames = QStringList{"dup"};
    QByteArray content;
    constexpr int kLines = 300;
    for (int n = 0; n < kLines; ++n) {
        QStringList items = Items("dup");
        // The marker holds the line and the item, for example "Mark7x22", so a leaked one tells
        // where it came from.
        for (int i = kUnreadItemFirst; i <= kUnreadItemLast; ++i) items[i] = QStringLiteral("Mark%1x%2").arg(n).arg(i);
        content += Sjis(test::ShiftAtRandom(items, 2, random).join(u',')) + "\r\n";
    }
    ui.service.PushAnswer(MsgNo);
    const QString path = Input(content);
    // All lines have to be refused, since a stored line would leave no error line to search.
    EXPECT_EQ(Run(path).refused, kLines);
    const QStringList lines = ErrorLines(path);
    ASSERT_EQ(lines.size(), kLines);
    for (const QString& line : lines) EXPECT_FALSE(line.contains("Mark")) << line.toStdString();
}

TEST_F(BadInput, TheErrorFileIsReadableByItsOwnerOnlyAndReplacesNoLinkTarget)
{
    // The empty user name is what gets this line refused, and a refused line is needed for an
    // error file to be written at all.
    const QString path = Input(Sjis(Items("").join(u',')));
    // An older error file open to everyone, then one that is a link to another file.
    ASSERT_TRUE(test::WriteAll(ErrorFilePath(path), "old"));
    // Qt's permission digits stand for owner, user, group and others: 0x6644 is read and write for
    // the first two, read for the last two. The group and other bits are those that must be gone
    // afterwards.
    ASSERT_TRUE(QFile::setPermissions(ErrorFilePath(path), QFileDevice::Permissions(0x6644)));
    ui.service.PushAnswer(MsgNo);
    (void)Run(path);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFileInfo(ErrorFilePath(path)).permissions() & others, 0);
    EXPECT_FALSE(test::ReadAll(ErrorFilePath(path)).contains("old"));

    const QString victim = world.File("victim.txt");
    ASSERT_TRUE(test::WriteAll(victim, "keep me"));
    // The first run left its error file here, and a link cannot be made under a name that is
    // taken.
    ASSERT_TRUE(QFile::remove(ErrorFilePath(path)));
    ASSERT_TRUE(QFile::link(victim, ErrorFilePath(path)));
    ui.service.PushAnswer(MsgNo);
    (void)Run(path);
    // Opening the error file's path for writing would follow the link and overwrite this file, so
    // the link itself has to be replaced.
    EXPECT_EQ(test::ReadAll(victim), "keep me");
    EXPECT_FALSE(QFileInfo(ErrorFilePath(path)).isSymLink());
    // QFileInfo follows links, so this says something about the error file only once the check
    // above has ruled a link out.
    EXPECT_EQ(QFileInfo(ErrorFilePath(path)).permissions() & others, 0);
}

TEST_F(BadInput, BytesOutsideTheCodePageRefuseTheLineWhateverItsItems)
{
    // Enough valid lines first that the file's encoding is still recognised.
    QByteArray content;
    for (int n = 0; n < 8; ++n) content += Sjis(Items(QStringLiteral("u%1").arg(n)).join(u',')) + "\r\n";
    ASSERT_GT(content.size(), 512);
    QStringList items = Items("bad");
    items[38] = "/tmp/x@y.dat";  // the user area's file: no check of its own looks at it
    // The @ holds the place until the text is encoded; the bad byte is then put into the encoded
    // bytes, where Sjis can no longer object to it.
    content += Sjis(items.join(u',')).replace('@', '\xFF') + "\r\n";
    content += Sjis(Items("after").join(u',')) + "\r\n";
    ui.service.PushAnswer(MsgNo);
    const QString path = Input(content);
    const ConversionOutcome outcome = Run(path);
    // Nine are the eight lines in front and "after": one bad line must not end the reading.
    EXPECT_EQ(outcome.registered, 9) << outcome.message.toStdString();
    EXPECT_EQ(outcome.refused, 1);
    for (const DbInfoUser& user : target.stored) EXPECT_NE(user.userName, "bad");
    const auto errors = test::ReadAll(ErrorFilePath(path));
    // The two commas after the message enclose the empty item 0, and "bad" is item 1. The items
    // from 2 on are masked.
    EXPECT_TRUE(errors.startsWith(Sjis("DB情報ファイルの行にUnicode文字が含まれているため登録できません。,,bad,")));
    EXPECT_FALSE(errors.contains("Pw2"));
}

TEST_F(BadInput, AnOverLongLineIsRefusedAndItsErrorLineCut)
{
    QStringList huge = Items("huge");
    // The password alone takes the line past the bound. The user name stands before it, so it is
    // still in the part that is kept.
    huge[23] = QString(3 * kMaxLineBytes, u'P');
    const QByteArray content = Sjis(Items("before").join(u',')) + "\r\n" + Sjis(huge.join(u',')) + "\r\n" +
                               Sjis(Items("after").join(u',')) + "\r\n";
    ui.service.PushAnswer(MsgNo);
    const QString path = Input(content);
    const ConversionOutcome outcome = Run(path);
    // "before" and "after" are both stored, so the reader has to find the real end of the long
    // line and not take its remainder for further lines.
    EXPECT_EQ(outcome.registered, 2);
    EXPECT_EQ(outcome.refused, 1);
    const QByteArray errors = test::ReadAll(ErrorFilePath(path));
    EXPECT_TRUE(errors.startsWith(Sjis("行の長さが上限を超えています,,huge,")));
    EXPECT_LT(errors.size(), 1200);
    EXPECT_FALSE(errors.contains("Pw2"));
    // Item 23 holds no "Pw2" here, so a leaked piece of it would show up only as a run of P.
    EXPECT_FALSE(errors.contains("PPP"));
}

TEST(LineReader, KeepsLinesUpToTheBoundAndSkipsTheRestOfLongerOnes)
{
    const QByteArray atBound(kMaxLineBytes, 'a');
    // The first byte of the double-byte character would be the last one within the bound and its
    // second byte the first one beyond it.
    const QByteArray over = QByteArray(kMaxLineBytes - 1, 'b') + "\x82\xA0" + "tail";
    // Covers both line ends, CR LF and LF alone, then an empty line and a last line with no line
    // end.
    QByteArray content = atBound + "\r\n" + over + "\n" + "short\r\n" + "\r\n" + "last";
    QBuffer input(&content);
    ASSERT_TRUE(input.open(QIODevice::ReadOnly));
    RawLine line;
    ASSERT_TRUE(ReadRawLine(input, line));
    EXPECT_EQ(line.bytes, atBound);
    EXPECT_FALSE(line.tooLong);
    ASSERT_TRUE(ReadRawLine(input, line));
    EXPECT_TRUE(line.tooLong);
    EXPECT_EQ(line.bytes, QByteArray(kMaxLineBytes - 1, 'b'));  // the double-byte character is not split
    // Getting "short" here shows that the rest of the long line, "tail" included, was skipped and
    // not returned as a line of its own.
    ASSERT_TRUE(ReadRawLine(input, line));
    EXPECT_EQ(line.bytes, "short");
    ASSERT_TRUE(ReadRawLine(input, line));
    // An empty line counts as a line: the result is true with no bytes. False is kept for the end
    // of the input.
    EXPECT_EQ(line.bytes, "");
    ASSERT_TRUE(ReadRawLine(input, line));
    EXPECT_EQ(line.bytes, "last");
    EXPECT_FALSE(ReadRawLine(input, line));
}

TEST_F(BadInput, AnInputThatIsNoRegularFileIsRefusedAtOnce)
{
    test::FifoGuard fifo(world.File("pipe.csv"));
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(QDir().mkpath(world.File("folder.csv")));
    // /dev/null: a device whose reading would end, so that a regression fails rather than loops.
    for (const QString& path : {world.File("pipe.csv"), QStringLiteral("/dev/null"), world.File("folder.csv")}) {
        // No answer is queued, since the file is refused as a whole before any line of it can be.
        const ConversionOutcome outcome = Run(path);
        EXPECT_TRUE(outcome.fileRefused) << path.toStdString();
        EXPECT_EQ(outcome.message, QString::fromUtf16(kOpenRefused)) << path.toStdString();
    }
    EXPECT_TRUE(target.stored.empty());
    // A plain open of a FIFO for reading waits for a writer. The guard reports whether it had to
    // end such a wait, which the results above would not show.
    EXPECT_FALSE(fifo.Released()) << "waited for the FIFO";
}

TEST(DbInfoLine, ExtensionFilesThatAreNotRegularFilesAreRefusedWithoutWaiting)
{
    test::TempWorld world;
    const QString fifo = world.File("pipe.dat");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = world.File("link.dat");
    // The link leads to the FIFO, so the check has to judge what the path resolves to.
    ASSERT_TRUE(QFile::link(fifo, link));
    for (const QString& path : {fifo, link, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
        // Area and message are new for each path, so a message left from the path before cannot
        // pass for this one's.
        DbInfoFileArea area;
        QString message;
        EXPECT_FALSE(CheckExtAreaFile(2, path, area, message)) << path.toStdString();
        // The area number passed in, 2, is the one the message has to name.
        EXPECT_EQ(message, "拡張エリア2 ファイルの読み込みに失敗しました。") << path.toStdString();
    }
}

}  // namespace
}  // namespace kav::datashift
