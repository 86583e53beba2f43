// Import and merge runs over whole files on the simulated QDV: what is stored,
// the error file beside the database, the closing question, and the lines a
// failing write must not take with it.
#include "bulk/import_run.h"
#include "core/db/kav_sqlite.h"
#include "core/state/kav_global.h"
#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "tests/bulk/csv_db_fixture.h"

#include <QFile>
#include <QFileInfo>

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
    EXPECT_TRUE(errors[0].contains(",1,********,2,"));

    EXPECT_EQ(Column("SELECT kav_username FROM user_tbl ORDER BY kav_username"), QStringList({"suzuki", "yamada"}));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM user_tbl WHERE issue_status=0 AND key_status=0"), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM user_tbl WHERE std1_status=1 AND logon_status=1"), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM std_tbl"), 2);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM logon_tbl"), 2);
    EXPECT_EQ(Column("SELECT areaname FROM areaname_tbl ORDER BY areaname"), QStringList({"AREA1", "受付"}));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM user_tbl_log"), 0);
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

}  // namespace
}  // namespace kav
