// The exports: merge lines of users (which areas and values go out), the round
// trip of an export merged into a new database, the list saved as CSV, and
// exports that fail leaving nothing under the chosen name.
#include "app/users/export_csv.h"
#include "bulk/import_lines.h"
#include "bulk/import_run.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "core/users/kav_user_records.h"
#include "tests/bulk/csv_db_fixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cstring>

namespace kav {
namespace {

// Adds nothing to the base class; it is there because ImportUserFile needs a progress object.
class SilentProgress : public ImportProgress {};

class ExportCsvTest : public test::CsvDbTest {
protected:
    // Serves both ways in: code 208 for merge lines and 206 for import lines, each with its own
    // item layout.
    ImportOutcome Merge(const QString& path, int16_t code = 208)
    {
        SilentProgress progress;
        // Queued beforehand, so that a question asked during the run finds its answer.
        m_ui.service.PushAnswer(MsgNo);
        return ImportUserFile(code, path, m_today, progress);
    }
    QStringList FileLines(const QString& path)
    {
        const QByteArray bytes = test::ReadAll(path);
        const auto text = DecodeCodePage(bytes, kCodePageAnsi);
        EXPECT_TRUE(text.has_value());
        // Each line ends with a line break, so the split leaves one empty item at the end: "a",
        // "b" and "" for two lines. That item is checked and removed, and an empty file gives an
        // empty list.
        QStringList lines = text.value_or(QString()).split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.back(), QString());
        lines.removeLast();
        return lines;
    }
    // What a merge must reproduce: users with their areas and the area names.
    QStringList Snapshot()
    {
        // The automatic row numbers serve only to join the tables and are left out of the result,
        // since a new database may number its rows differently. Each query is ordered, so the
        // order of storing does not matter either.
        return Column("SELECT kav_username||'/'||serialno||'/'||key_status||'/'||issue_status||'/'||std1_status||'/'||"
                      "logon_status||'/'||uarea_status||'/'||ext1_status FROM user_tbl ORDER BY kav_username") +
               Column("SELECT u.kav_username||'/'||s.area_no||'/'||a.areaname||'/'||a.subcode||'/'||s.operator_id||'/'"
                      "||s.invalid_date FROM user_tbl u JOIN std_tbl s ON s.std_auto IN (u.std1_auto,u.std2_auto) "
                      "JOIN areaname_tbl a ON a.areaname_auto=s.areaname_auto ORDER BY 1") +
               Column("SELECT u.kav_username||'/'||l.username||'/'||l.fullname||'/'||l.alias||'/'||l.groupname||"
                      "l.groupfunc||'/'||l.function||'/'||l.invalid_date FROM user_tbl u JOIN logon_tbl l ON "
                      "l.logon_auto=u.logon_auto ORDER BY 1") +
               Column("SELECT areaname||'/'||subcode FROM areaname_tbl ORDER BY areaname");
    }
};

TEST_F(ExportCsvTest, MergeLineItemsByAreaStateAndCommand)
{
    // The rows are filled in memory only; MergeLineItems needs nothing from the database here.
    TKavUserRecords rows;
    SetAnsiField(rows.user.kav_username, "ito");
    SetAnsiField(rows.user.serialno, "0123456789ABCDEF");
    rows.user.key_status = key_state::kIssued;
    (void)SetWideField(rows.user.user_data.remark, "a remark, quoted");
    rows.user.areas[0] = {1, 4, 11};  // issued
    rows.user.areas[1] = {1, 1, 12};  // registered, never issued
    SetAnsiField(rows.names[0].areaname, "AREA1");
    SetAnsiField(rows.names[1].areaname, "AREA2");
    SetAnsiField(rows.std[0].operator_id, "OP1");
    SetAnsiField(rows.std[0].invalid_date, "20991231");
    // Copies the nine flags without a terminating zero.
    std::memcpy(rows.std[0].std_data.sharedKeys, "100000000", 9);
    rows.std[0].std_data.personalKeys = 1;
    SetAnsiField(rows.std[1].operator_id, "OP2");
    rows.user.areas[kAreaLogon] = {1, 5, 13};
    SetAnsiField(rows.logon.username, "ito");
    // The export splits this at the semicolon: "staff" and ";000A9" are expected as two items, the
    // second keeping the semicolon.
    SetAnsiField(rows.logon.group, "staff;000A9");
    rows.logon.function = 5;
    rows.logon.logon_data.windowsPasswordAuto = 0;
    SetAnsiField(rows.logon.logon_data.windowsPassword, "Secret#1");
    rows.logon.logon_data.ownerPwForce = 2;
    rows.user.areas[kAreaUArea] = {1, 4, 14};

    // With false only issued areas go out, so AREA2 in state 1 is left blank; with true, further
    // down, it is written.
    const auto issued = MergeLineItems(rows, false);
    ASSERT_TRUE(issued.has_value());
    // Serial and name come first, then six items for each standard area from position 2, the logon
    // area from 26 to 40 and the last six items from 41.
    ASSERT_EQ(issued->size(), 47);
    EXPECT_EQ(issued->mid(0, 8), QStringList({"0123456789ABCDEF", "ito", "AREA1", "", "OP1", "20991231", "100000000", "1"}));
    EXPECT_EQ(issued->mid(8, 6), QStringList({"", "", "", "", "", "0"}));  // filtered out, but it has a row
    // The third area has no row at all, so even its last item is empty, unlike the 0 of the area
    // before it.
    EXPECT_EQ(issued->mid(14, 6), QStringList({"", "", "", "", "", ""}));
    EXPECT_EQ(issued->mid(26, 15), QStringList({"ito", "", "", "", "", "", "", "staff", ";000A9", "1", "0", "1", "1",
                                                "", "2"}));  // the password never goes out
    EXPECT_EQ(issued->mid(41, 6), QStringList({"1", "", "", "", "0", "a remark, quoted"}));
    const auto all = MergeLineItems(rows, true);
    EXPECT_EQ(all->mid(8, 6), QStringList({"AREA2", "", "OP2", "", "", "0"}));
    // The remark contains a comma, so it is set between bars to stay one item.
    EXPECT_TRUE(JoinCsvItems(*all).endsWith(",0,|a remark, quoted|"));

    // A key waiting for a remote update keeps the user out even when all areas are asked for,
    // unless the issue status is pending as well.
    rows.user.key_status = key_state::kPendingUpdate;  // remote update pending
    EXPECT_FALSE(MergeLineItems(rows, true).has_value());
    rows.user.issue_status = issue_state::kPending;
    EXPECT_TRUE(MergeLineItems(rows, true).has_value());
}

TEST_F(ExportCsvTest, ExportedUsersMergeIntoANewDatabaseAsTheyWere)
{
    QByteArray ext(1400, '\0');
    ext.replace(0, 4, "EXT1");
    ASSERT_TRUE(test::WriteAll(m_world.File("ext1.bin"), ext));
    // The number in each pair is the item that is replaced. The three users differ on purpose:
    // yamada brings an extension file, kato a second standard area, and manual a Windows password
    // of its own that the export will not contain.
    const QString merge = WriteCsv(
        "merge.csv",
        {JoinCsvItems(MergeItems("1111000011110000", {{37, "0"}, {38, ""}, {41, m_world.File("ext1.bin")}})),
         JoinCsvItems(MergeItems("2222000022220000", {{0, "kato"}, {7, "受付"}, {8, ""}, {9, "OP2"}, {10, "20301231"},
                                                      {11, "011000000"}, {12, "0"}, {37, "0"}, {38, ""}, {40, "1"}})),
         JoinCsvItems(MergeItems("3333000033330000", {{0, "manual"}, {1, ""}, {25, "man"}}))});
    ASSERT_EQ(Merge(merge).stored, 3);
    ASSERT_EQ(Merge(WriteCsv("import.csv", {JoinCsvItems(ImportItems({{0, "noserial"}}))}), 206).stored, 1);
    // Drops the two users that the second merge must refuse. The user, standard and logon rows all
    // begin with the user name, so one pattern serves for them.
    QStringList before = Snapshot().filter(QRegularExpression("^(?!manual|noserial)"));

    const QString out = m_world.File("out/all");
    ASSERT_TRUE(QDir().mkpath(m_world.File("out")));
    QString error;
    ASSERT_TRUE(ExportCsvFile(107, WithCsvExtension(out), {}, error)) << error.toStdString();
    const QStringList lines = FileLines(out + ".csv");
    // Three merged users and one imported. The lines are in order of user name (kato, manual,
    // noserial, yamada), so yamada is the last.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].startsWith("1111000011110000,yamada,AREA1,SC1,OP1,20991231,100000000,1,"));
    EXPECT_TRUE(lines[2].startsWith(",noserial,"));

    UseNewDatabase("second.kvdb");
    const ImportOutcome outcome = Merge(out + ".csv");
    EXPECT_TRUE(outcome.ok);
    // Two of the four lines are stored; the refused ones do not make the whole run fail.
    EXPECT_EQ(outcome.stored, 2);
    EXPECT_EQ(Snapshot(), before);
    QStringList reasons;
    // Refused lines are kept in an .err file in the data folder with the reason as first item. The
    // line of manual lacks its password, and that of noserial has an empty serial.
    for (const QString& line : FileLines(gDataFolder + "/all.csv.err")) reasons << line.section(u',', 0, 0);
    EXPECT_EQ(reasons, QStringList({"ログオンエリア Windowsパスワードが設定されていません。", "シリアル番号の桁数が不正です。"}));
}

TEST_F(ExportCsvTest, IssuedOnlyLeavesOutTheUsersWithoutCard)
{
    // This user has no serial, so command 106 must skip it; command 107 above wrote such a user
    // too.
    ASSERT_EQ(Merge(WriteCsv("import.csv", {JoinCsvItems(ImportItems({{0, "noserial"}}))}), 206).stored, 1);
    ASSERT_EQ(Merge(WriteCsv("merge.csv", {JoinCsvItems(MergeItems("1111000011110000"))})).stored, 1);
    QString error;
    ASSERT_TRUE(ExportCsvFile(106, m_world.File("issued.csv"), {}, error));
    const QStringList lines = FileLines(m_world.File("issued.csv"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("1111000011110000,yamada,"));
}

TEST_F(ExportCsvTest, FailedExportsLeaveNothingUnderTheChosenName)
{
    ASSERT_EQ(Merge(WriteCsv("merge.csv", {JoinCsvItems(MergeItems("1111000011110000"))})).stored, 1);
    // A folder that cannot hold the file.
    ASSERT_TRUE(test::WriteAll(m_world.File("plainfile"), "x"));
    QString error;
    // The parent of this path is a plain file, so creating the output fails whatever the access
    // rights are.
    const QString inFile = m_world.File("plainfile/out.csv");
    EXPECT_FALSE(ExportCsvFile(107, inFile, {}, error));
    EXPECT_EQ(error, "ファイルの書き込みに失敗しました。\r\n\r\n" + inFile);
    EXPECT_FALSE(ExportListCsv(TUserDataList(), inFile, {}, error));

    // A query that fails keeps the earlier file of that name as it was.
    ASSERT_TRUE(QDir().mkpath(m_world.File("out")));
    const QString out = m_world.File("out/users.csv");
    ASSERT_TRUE(test::WriteAll(out, "earlier"));
    Exec("DROP TABLE user_tbl");
    // Cleared so that the text checked below must come from this call and not from the failures
    // above.
    error.clear();
    EXPECT_FALSE(ExportCsvFile(107, out, {}, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(test::ReadAll(out), "earlier");
    // Hidden files are listed too, so a temporary file left beside the old one would be noticed.
    EXPECT_EQ(QDir(m_world.File("out")).entryList(QDir::Files | QDir::Hidden), QStringList({"users.csv"}));
}

TEST_F(ExportCsvTest, ListRowsAsShownAndAnEmptyList)
{
    UserListQueryRow row;
    row.userName = "a user";
    row.dataDate = QDateTime(QDate(2026, 2, 3), QTime(9, 5, 7));
    row.keyStatus = key_state::kIssued;
    row.serialNo = "0123456789ABCDEF";
    row.areaIds[0] = 1;
    row.areaStates[0] = 4;
    // Only the first and the last of the five dates are set; the last is the one expected in the
    // final item, as 2030/12/31.
    row.expiry = {"20991231", "", "", "", "20301231"};
    row.logonUserName = "au";
    TUserDataList list;
    list.Add(BuildListItem(row));
    const QStringList items = ListLineItems(list.Get(0));
    ASSERT_EQ(items.size(), 16);
    // Date and time become two items, and the hour has no leading zero. The key status is compared
    // with the list's own text, so its wording is not fixed here.
    EXPECT_EQ(items.mid(0, 4), QStringList({"a user", "2026/02/03", "9:05:07", list.Get(0).texts[ColKeyStatus]}));
    EXPECT_EQ(items[4], "au");
    EXPECT_EQ(items[14], "0123456789ABCDEF");
    EXPECT_EQ(items[15], "2030/12/31");

    QString error;
    ASSERT_TRUE(ExportListCsv(list, m_world.File("list.csv"), {}, error));
    EXPECT_EQ(FileLines(m_world.File("list.csv")), QStringList({JoinCsvItems(items)}));
    EXPECT_TRUE(FileLines(m_world.File("list.csv"))[0].startsWith("|a user|,"));
    // An empty list is no error: the file is created with no bytes, so there is no heading line
    // either.
    ASSERT_TRUE(ExportListCsv(TUserDataList(), m_world.File("empty.csv"), {}, error));
    EXPECT_EQ(test::ReadAll(m_world.File("empty.csv")), QByteArray());
}

}  // namespace
}  // namespace kav
