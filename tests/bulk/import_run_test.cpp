// Import and merge runs over whole files on the simulated QDV: what is stored,
// the error file beside the database, the closing question, and the lines a
// failing write must not take with it.
#include "bulk/import_lines.h"
#include "bulk/import_run.h"
#include "core/db/kav_sqlite.h"
#include "core/state/kav_global.h"
#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "tests/bulk/csv_db_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/shifted_items.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <random>
#include <vector>

namespace kav {
namespace {

class CountingProgress : public ImportProgress {
public:
    void Begin() override { ++begun; }
    void Line(int count) override { lines = count; }
    void End() override { ++ended; }
    int begun = 0;
    int lines = 0;
    int ended = 0;
};

class ImportRunTest : public test::CsvDbTest {
protected:
    ImportOutcome Run(int16_t code, const QString& path)
    {
        CountingProgress progress;
        const ImportOutcome outcome = ImportUserFile(code, path, m_today, progress);
        EXPECT_EQ(progress.begun, progress.ended);
        return outcome;
    }
    QStringList ErrorLines(const QString& csvName)
    {
        const auto text = DecodeCodePage(test::ReadAll(gDataFolder + "/" + csvName + ".err"), kCodePageAnsi);
        EXPECT_TRUE(text.has_value());
        QStringList lines = text.value_or(QString()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.removeLast();
        return lines;
    }
};

TEST_F(ImportRunTest, GoodLinesAreStoredAndRefusedOnesGoToTheErrorFileWithoutPasswords)
{
    const QString path = WriteCsv(
        "users.csv", {JoinCsvItems(ImportItems()),
                      JoinCsvItems(ImportItems({{0, "sato"}, {4, "20260228"}, {38, "TopSecret9"}})),
                      JoinCsvItems(ImportItems({{0, "suzuki"}, {1, "受付"}, {2, ""}, {38, "x y"}})),
                      JoinCsvItems(ImportItems({{0, "YAMADA"}, {38, "Another#2"}})), "too,few,items"});
    m_ui.service.PushAnswer(MsgYes);
    const ImportOutcome outcome = Run(206, path);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.stored, 2);
    EXPECT_EQ(outcome.refused, 3);

    const QString errorPath = gDataFolder + "/users.csv.err";
    EXPECT_EQ(outcome.errorFile, errorPath);
    ASSERT_EQ(m_ui.service.Messages().size(), 1u);
    const MessageRequest question = m_ui.service.Messages()[0];
    EXPECT_EQ(question.text, "読み込みに失敗したデータをログファイルに出力しました。\r\n\r\n" + errorPath +
                                 "\r\n\r\nファイルの場所を表示しますか？");
    EXPECT_EQ(question.icon, MsgIcon::Error);
    EXPECT_EQ(question.buttons, unsigned(MsgYes | MsgNo));
    EXPECT_EQ(m_ui.service.Events().back().kind, RecordingUiService::Event::Folder);
    EXPECT_EQ(m_ui.service.Events().back().path, gDataFolder);

    const QStringList errors = ErrorLines("users.csv");
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors[0].startsWith("標準エリア1 有効期限が入力されていないか不正な値です。,sato,"));
    EXPECT_TRUE(errors[1].startsWith("既に同じKavユーザー名が登録されています。,YAMADA,"));
    // So few items that any of them could be the password.
    EXPECT_EQ(errors[2], "項目数が正しくありません。,********,********,********");
    for (const QString& line : errors) {
        EXPECT_FALSE(line.contains("TopSecret9") || line.contains("Another#2")) << line.toStdString();
    }
    // Every item after the ones that can name the user is masked; the line keeps its items.
    EXPECT_EQ(errors[0].count(u','), kImportLineItemCount);
    EXPECT_FALSE(errors[0].contains("OP1"));

    EXPECT_EQ(Column("SELECT kav_username FROM user_tbl ORDER BY kav_username"), QStringList({"suzuki", "yamada"}));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM user_tbl WHERE issue_status=0 AND key_status=0"), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM user_tbl WHERE std1_status=1 AND logon_status=1"), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM std_tbl"), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM logon_tbl"), 2);
    EXPECT_EQ(Column("SELECT areaname FROM areaname_tbl ORDER BY areaname"), QStringList({"AREA1", "受付"}));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM user_tbl_log"), 0);
}

// Lines of a user who is registered already, so that each one is refused,
// with a unique Windows password; plain commas, so that a blank parts items.
class ShiftedLinesTest : public ImportRunTest {
protected:
    struct Layout {
        int16_t code;
        const char* file;
        int password;   // the item of the Windows password
        QString name;   // of the user of every line
        QString start;  // what an error line of a line that names its user holds
    };
    static QStringList Line(const Layout& layout, int n)
    {
        const QMap<int, QString> changes{
            {0, layout.name}, {26, "TaroYamada"}, {38, QStringLiteral("PwMark%1x").arg(n)}, {45, "remark"}};
        return layout.code == 208 ? MergeItems("1111222233334444", changes) : ImportItems(changes);
    }
    // Runs the lines after one that registers the user; the error file's lines.
    QStringList RunRefused(const Layout& layout, const QStringList& lines)
    {
        const QString path = WriteCsv(layout.file, QStringList{Line(layout, 0).join(u',')} + lines);
        m_ui.service.PushAnswer(MsgNo);
        const ImportOutcome outcome = Run(layout.code, path);
        EXPECT_EQ(outcome.stored, 1) << layout.file;
        EXPECT_EQ(outcome.refused, lines.size()) << layout.file;
        return ErrorLines(layout.file);
    }

    const std::vector<Layout> m_layouts{{206, "import.csv", 38, "imported", ",imported,"},
                                        {208, "merge.csv", 39, "merged", ",1111222233334444,merged,"}};
};

TEST_F(ShiftedLinesTest, NoPasswordOfAShiftedLineReachesTheErrorFile)
{
    struct Shape {
        const char* what;
        int before;  // extra (> 0) or missing (< 0) commas ten items before the password
        int after;   // the same, two items after it
    };
    const Shape shapes[] = {
        {"as laid out", 0, 0},
        {"an extra comma before, one fewer after", 1, -1},
        {"a missing comma early, an extra one late", -1, 1},
        {"two extra before, two fewer after", 2, -2},
        {"two fewer before, two extra after", -2, 2},
        {"an extra comma before", 1, 0},
        {"a missing comma before", -1, 0},
        {"an extra comma after", 0, 1},
        {"a missing comma after", 0, -1},
    };
    for (const Layout& layout : m_layouts) {
        QStringList lines;
        int n = 1;
        for (const Shape& shape : shapes) {
            QStringList items = Line(layout, n++);
            test::ShiftAt(items, layout.password + 2, shape.after);
            test::ShiftAt(items, layout.password - 10, shape.before);
            lines << items.join(u',');
        }
        // The password run together with the item before it, and a blank
        // that parts an item with the last comma missing.
        QStringList joined = Line(layout, n++);
        test::JoinWithNext(joined, layout.password - 1);
        test::AddEmptyItem(joined, layout.password + 3);
        lines << joined.join(u',');
        QStringList parted = Line(layout, n++);
        parted[layout.password - 12] = "OP1 OP2";
        test::JoinWithNext(parted, int(parted.size()) - 2);
        lines << parted.join(u',');

        const QStringList errors = RunRefused(layout, lines);
        ASSERT_EQ(errors.size(), lines.size()) << layout.file;
        for (qsizetype i = 0; i < errors.size(); ++i) {
            EXPECT_FALSE(errors[i].contains("PwMark")) << layout.file << ": " << errors[i].toStdString();
            // Each still names its user for the administrator.
            EXPECT_TRUE(errors[i].contains(layout.start)) << layout.file << ": " << errors[i].toStdString();
        }
    }
}

TEST_F(ShiftedLinesTest, NoPasswordOfARandomlyShiftedLineReachesTheErrorFile)
{
    std::mt19937 random(39);  // fixed: a failure repeats
    for (const Layout& layout : m_layouts) {
        QStringList lines;
        for (int n = 1; n <= 300; ++n) {
            lines << test::ShiftAtRandom(Line(layout, n), layout.code == 208 ? 2 : 1, random).join(u',');
        }
        const QStringList errors = RunRefused(layout, lines);
        ASSERT_EQ(errors.size(), lines.size()) << layout.file;
        for (const QString& error : errors) {
            EXPECT_FALSE(error.contains("PwMark")) << layout.file << ": " << error.toStdString();
        }
    }
}

TEST_F(ImportRunTest, MergedUsersKeepTheirSerialsAndHistoryCopies)
{
    const QString path =
        WriteCsv("merge.csv", {JoinCsvItems(MergeItems("1111222233334444", {{4, "20200101"}, {37, "0"}, {38, ""}})),
                               JoinCsvItems(MergeItems("1111222233334444", {{0, "other"}}))});
    m_ui.service.PushAnswer(MsgNo);
    const ImportOutcome outcome = Run(208, path);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.stored, 1);
    EXPECT_EQ(ErrorLines("merge.csv").value(0).section(u',', 0, 0), "既に同じシリアル番号が登録されています。");
    EXPECT_EQ(Column("SELECT serialno FROM user_tbl WHERE issue_status=10"), QStringList({"1111222233334444"}));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM user_tbl_log"), 1);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM user_tbl WHERE std1_status=4 AND logon_status=4"), 1);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM std_tbl_log"), 1);
}

TEST_F(ImportRunTest, LineRefusedByTheDatabaseIsRolledBackAlone)
{
    {
        SqliteDb conn;
        ASSERT_TRUE(conn.Open(gDBPath));
        ASSERT_TRUE(conn.Exec("CREATE TRIGGER refuse BEFORE INSERT ON user_tbl WHEN NEW.kav_username='fail' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }
    const QString path = WriteCsv(
        "users.csv", {JoinCsvItems(ImportItems({{0, "kato"}})),
                      JoinCsvItems(ImportItems({{0, "fail"}, {1, "NEWAREA"}, {2, "SC9"}})),
                      JoinCsvItems(ImportItems({{0, "late"}, {1, "LOST"}, {2, "SC8"}, {29, "2000"}})),
                      JoinCsvItems(ImportItems({{0, "sato"}, {7, "AREA9"}, {8, "SC9"}, {9, "OP"}, {10, "20991231"},
                                                {11, "000000001"}, {12, "1"}}))});
    m_ui.service.PushAnswer(MsgNo);
    const ImportOutcome outcome = Run(206, path);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.stored, 2);
    const QStringList errors = ErrorLines("users.csv");
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].startsWith("ユーザーの登録に失敗しました。,fail,"));
    EXPECT_TRUE(errors[1].startsWith("ログオンエリア 有効期限が入力されていないか不正な値です。,late,"));
    EXPECT_FALSE(errors[0].contains("Secret#1"));
    EXPECT_EQ(Column("SELECT kav_username FROM user_tbl ORDER BY kav_username"), QStringList({"kato", "sato"}));
    // A refused line leaves nothing: not its area rows, not the area names
    // its check added; their subcodes are free for the lines after it.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM std_tbl"), 3);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM logon_tbl"), 2);
    EXPECT_EQ(Column("SELECT areaname||'/'||subcode FROM areaname_tbl ORDER BY areaname"),
              QStringList({"AREA1/SC1", "AREA9/SC9"}));
}

TEST_F(ImportRunTest, AnEndlessLineIsRefusedByNumberAndTheErrorFileIsTheOwnersOnly)
{
    // An older error file that is a link: the run replaces the link, not what it points to.
    ASSERT_TRUE(test::WriteAll(m_world.File("target.txt"), "keep"));
    const QString errorPath = gDataFolder + "/users.csv.err";
    ASSERT_TRUE(QFile::link(m_world.File("target.txt"), errorPath));
    const QString path = WriteCsv(
        "users.csv", {JoinCsvItems(ImportItems({{0, "kato"}})),
                      JoinCsvItems(ImportItems({{0, "long"}, {38, "TopSecret9"}, {45, QString(100000, u'x')}})),
                      JoinCsvItems(ImportItems({{0, "sato"}}))});
    m_ui.service.PushAnswer(MsgNo);
    const ImportOutcome outcome = Run(206, path);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.stored, 2);
    EXPECT_EQ(outcome.refused, 1);
    EXPECT_EQ(Column("SELECT kav_username FROM user_tbl ORDER BY kav_username"), QStringList({"kato", "sato"}));

    const QStringList errors = ErrorLines("users.csv");
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("2行目の長さが上限を超えています。,long,")) << errors[0].left(80).toStdString();
    EXPECT_LT(errors[0].size(), 70000);  // only the line's start
    EXPECT_FALSE(errors[0].contains("TopSecret9"));
    EXPECT_EQ(test::ReadAll(m_world.File("target.txt")), "keep");
    EXPECT_FALSE(QFileInfo(errorPath).isSymLink());
    EXPECT_EQ(QFile(errorPath).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
}

// The disk fills while refused lines go into the error file: the run says
// the write failed and leaves no error file cut short under its name (an
// older one of that name is gone, as for every run that refuses a line).
TEST_F(ImportRunTest, AnErrorFileThatCannotBeWrittenWholeIsNone)
{
    QStringList lines{JoinCsvItems(ImportItems({{0, "kato"}}))};
    // Refused (too few items): about 550 KB of error lines, twice the database.
    for (int i = 0; i < 10000; ++i) lines << "too,few,items";
    const QString path = WriteCsv("big.csv", lines);
    const QString errorPath = gDataFolder + "/big.csv.err";
    ASSERT_TRUE(test::WriteAll(errorPath, "earlier run"));
    ImportOutcome outcome;
    {
        // Room for the database, not for the error file.
        const test::ScopedFileSizeLimit limit(400 * 1024);
        ASSERT_TRUE(limit.Set());
        outcome = Run(206, path);
    }
    EXPECT_EQ(outcome.stored, 1);
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList{kErrorFileWriteFailed});
    EXPECT_FALSE(QFileInfo::exists(errorPath));
    EXPECT_EQ(QDir(gDataFolder).entryList({"big.csv.err*"}, QDir::Files | QDir::Hidden), QStringList{});
}

TEST_F(ImportRunTest, FilesRefusedBeforeAnyLine)
{
    EXPECT_FALSE(Run(206, m_world.File("in/none.csv")).ok);
    QByteArray utf8 = JoinCsvItems(ImportItems({{1, "受付"}})).toUtf8();
    ASSERT_TRUE(test::WriteAll(m_world.File("utf8.csv"), utf8));
    EXPECT_FALSE(Run(206, m_world.File("utf8.csv")).ok);
    EXPECT_EQ(m_ui.service.MessageTexts(),
              QStringList({"ファイルが見つかりません。",
                           "この文字コードで作成されたファイルには未対応です。\r\nShift_JIS形式でファイルを再作成してください。"}));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM user_tbl"), 0);
    EXPECT_FALSE(QFile::exists(gDataFolder + "/utf8.csv.err"));
}

// Another program holds the database the whole time: the run cannot start
// its batch (nor read the names before it), and it is a failure that stored
// nothing.
TEST_F(ImportRunTest, ARunWhoseBatchCannotStartIsAFailure)
{
    const QString path = WriteCsv("locked.csv", {ImportItems().join(u',')});
    SqliteDb holder;
    ASSERT_TRUE(holder.Open(gDBPath));
    ASSERT_TRUE(holder.Exec("BEGIN EXCLUSIVE"));
    const ImportOutcome outcome = Run(206, path);
    (void)holder.Exec("ROLLBACK");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.stored, 0);
    ASSERT_EQ(m_ui.service.Messages().size(), 1u);
    EXPECT_EQ(m_ui.service.Messages()[0].icon, MsgIcon::Error);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM user_tbl"), 0);
}

}  // namespace
}  // namespace kav
