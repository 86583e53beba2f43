// The converter against real files and the simulated QDV: new databases,
// merges, refused lines and refused files.

#include "card/qdv/startup_login.h"
#include "core/text/code_page.h"
#include "core/db/kav_db_key.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/binding/kav_lib.h"
#include "core/state/kav_records.h"
#include "core/db/kav_sqlite.h"
#include "core/ui/kav_ui.h"
#include "datashift/conversion_exec.h"
#include "datashift/ui/dti_main_form.h"
#include "devices/kav_sim_control.h"
#include "platform/registry.h"
#include "tests/datashift/converter_db_fixture.h"
#include "tests/datashift/qstring_print.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

namespace kav::datashift {
namespace {

using namespace test_fixture;

TEST_F(ConverterDb, NewDatabaseFromASmallFile)
{
    const QString db = world.File("out/new.kvdb");
    ASSERT_TRUE(QDir().mkpath(world.File("out")));
    // One user with a serial number and one without, because the two are stored differently: the
    // checks below expect state 10 with history copies for yamada and state 0 without any for
    // suzuki.
    const QString input = Input({FullLine("0123456789abcdef", "yamada"), FullLine("", "suzuki")});
    // The two options come back from the version row below, as logonFormat "40" and issuerPwFixed
    // "0".
    const ExecOutcome outcome = NewDb(input, db, NewDbOptions{true, false});
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(ui.service.MessageTexts().isEmpty());
    for (const char* folder : {"UserArea Files", "Ext1 Files", "Ext2 Files", "Ext3 Files"})
        EXPECT_TRUE(QDir(world.File("out/") + folder).exists()) << folder;

    // Version and settings as the converter creates them.
    SqliteDb conn;
    ASSERT_TRUE(conn.Open(db));
    {
        // The inner scope ends the statement before OpenConverterDB opens the same database below.
        auto query = conn.Prepare("SELECT settings_datas FROM settings_tbl;");
        ASSERT_EQ(query->Next(), SqliteStatement::Step::Row);
        const QByteArray block = query->Bytes(0);
        ASSERT_EQ(block.size(), 2818);
        EXPECT_EQ(block[441], 1);  // Windows passwords generated automatically
        // Reads from offset 449 up to the first zero byte, so what follows the text in its field
        // is not checked here.
        EXPECT_EQ(QByteArray(block.constData() + 449), "extA,extB");
        EXPECT_EQ(block.right(257), QByteArray(257, '\0'));
    }
    TKavVersionRow version;
    QString message;
    // gDBVersion is shared by the whole program, so its values are looked at only after the open
    // has reported success with 0.
    ASSERT_EQ(OpenConverterDB(message), 0) << message.toStdString();
    EXPECT_STREQ(gDBVersion.version_data.logonFormat, "40");
    EXPECT_STREQ(gDBVersion.version_data.issuerPwFixed, "0");
    Q_UNUSED(version);

    // The user with a card: state 10 rows with history copies; the other: state 0 only.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl WHERE issue_status=10 AND kav_username='yamada'"), 1);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl_log WHERE kav_username='yamada'"), 1);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl WHERE issue_status=0 AND kav_username='suzuki'"), 1);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl_log WHERE kav_username='suzuki'"), 0);
    // Each line brings two standard areas, so of the four rows yamada's two are in state 10 and
    // suzuki's two in state 0. Only the first two have history copies.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM std_tbl WHERE std_issue_status=10"), 2);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM std_tbl_log"), 2);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM std_tbl WHERE std_issue_status=0"), 2);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM logon_tbl"), 2);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM uarea_tbl"), 2);
    // Both lines use the same two area names, and a name is stored once however many users refer
    // to it.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM areaname_tbl"), 2);
    // The line gave the serial number in small letters. It is stored in capitals, which is the
    // form a search has to use.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl WHERE serialno='0123456789ABCDEF'"), 1);

    // Blocks are stored enciphered and decipher to what the line gave.
    auto query = conn.Prepare("SELECT user_data FROM user_tbl WHERE kav_username='yamada';");
    ASSERT_EQ(query->Next(), SqliteStatement::Step::Row);
    QByteArray block = query->Bytes(0);
    // Stops the test on another size, since the block is deciphered into a TKavUserData and the
    // length passed along is the block's own.
    ASSERT_EQ(block.size(), int(sizeof(TKavUserData)));
    // Checks the stored bytes themselves: the deciphering below could not show by its result alone
    // that the name was not readable in the file.
    EXPECT_NE(QByteArray(block.constData() + 9, 6), "yamada");
    TKavUserData user{};
    TKavResult result;
    ASSERT_EQ(DecipherUserBlock(block.constData(), &user, block.size(), result), 0);
    EXPECT_STREQ(user.kav_username, "yamada");
    EXPECT_STREQ(user.serialno, "0123456789ABCDEF");
    // State 10 picks yamada's row, as suzuki's is in state 0. Area blocks go through
    // DecipherAreaBlock, user blocks through DecipherUserBlock.
    auto logon = conn.Prepare("SELECT logon_data,groupname,groupfunc FROM logon_tbl WHERE logon_issue_status=10;");
    ASSERT_EQ(logon->Next(), SqliteStatement::Step::Row);
    block = logon->Bytes(0);
    TKavLogonData logonData{};
    ASSERT_EQ(DecipherAreaBlock(block.constData(), &logonData, block.size(), result), 0);
    EXPECT_EQ(logonData.windowsPasswordAuto, 1);
    EXPECT_EQ(logon->Text(1), "grp");
    EXPECT_EQ(logon->Text(2), ";10101");
}

TEST_F(ConverterDb, RefusedLinesGoToTheErrorFileAndTheOthersAreStored)
{
    const QString db = world.File("new.kvdb");
    // Two good lines, ito and sato, enclose three that fail for different reasons: a name already
    // taken, an empty line and a serial number of four digits.
    const QString input =
        Input({FullLine("", "ito"), FullLine("", "ITO"), "", FullLine("0123", "kato"), FullLine("", "sato")});
    ui.service.PushAnswer(MsgNo);
    const ExecOutcome outcome = NewDb(input, db);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl"), 2);
    const auto errors = DecodeCodePage(test::ReadAll(input + ".err"), kCodePageAnsi);
    ASSERT_TRUE(errors.has_value());
    const QStringList lines = errors->split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // Names are compared without regard to case, so ITO collides with the ito stored two checks
    // earlier in the same run.
    EXPECT_TRUE(lines[0].startsWith("すでに同じKavユーザー名が登録されています。,,ITO,"));
    EXPECT_EQ(lines[1], "項目数が正しくありません（3行目）,");
    EXPECT_TRUE(lines[2].startsWith("シリアル番号の桁数が不正です,0123,kato,"));
    EXPECT_FALSE(errors->contains("secret"));
    // Three refused lines lead to one message, so a single queued answer is enough for a run.
    ASSERT_EQ(ui.service.Messages().size(), 1u);
}

TEST_F(ConverterDb, ARefusedEncodingLeavesNoDatabase)
{
    const QString db = world.File("new.kvdb");
    const QString input = world.File("users.csv");
    // The UTF-8 byte order mark in front identifies the encoding, which is refused for the file as
    // a whole.
    ASSERT_TRUE(test::WriteAll(input, "\xEF\xBB\xBF" + FullLine("", "ito").toUtf8()));
    const ExecOutcome outcome = NewDb(input, db);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.error,
              "この文字コードで作成されたファイルには未対応です。\r\nShift_JIS形式でファイルを再作成してください。");
    // Neither database nor folders may be left: a refusal of the whole file has to leave the disk
    // as it was.
    EXPECT_FALSE(QFile::exists(db));
    EXPECT_FALSE(QDir(world.File("UserArea Files")).exists());
}

TEST_F(ConverterDb, MergeAddsUsersAndRefusesThoseAlreadyThere)
{
    const QString db = world.File("new.kvdb");
    ASSERT_TRUE(NewDb(Input({FullLine("0123456789ABCDEF", "ito")}), db).completed);
    // kato brings ito's serial number in small letters and Ito brings the name in another case.
    // Both have to be recognised against rows from the earlier run, which leaves sato as the one
    // addition.
    const QString second =
        Input({FullLine("0123456789abcdef", "kato"), FullLine("", "Ito"), FullLine("", "sato")}, "more.csv");
    ui.service.PushAnswer(MsgNo);
    const ExecOutcome outcome = Merge(second, db);
    EXPECT_TRUE(outcome.completed);
    // ito is in state 10 for its serial number and sato in state 0 for having none, so both states
    // are counted.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl WHERE issue_status IN (0,10)"), 2);
    // Still the two names of the first run: a merge uses the area names it finds and does not add
    // them again.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM areaname_tbl"), 2);
    const QByteArray errors = test::ReadAll(second + ".err");
    EXPECT_TRUE(errors.contains(Sjis("すでに同じシリアル番号が登録されています,")));
    EXPECT_TRUE(errors.contains(Sjis("すでに同じKavユーザー名が登録されています。,")));
}

TEST_F(ConverterDb, ALineWhoseWriteFailsIsRolledBackAloneAndTheOthersStay)
{
    const QString db = world.File("new.kvdb");
    ASSERT_TRUE(NewDb(Input({FullLine("", "ito")}), db).completed);
    // From here on the database refuses user rows with this name, so the line passes the checks on
    // its content and fails at the write.
    RefuseUserRows(db, "kav_username='fail'");
    const QString more =
        Input({FullLine("", "kato"), FullLine("1111222233334444", "fail"), FullLine("", "sato")}, "more.csv");
    ui.service.PushAnswer(MsgNo);
    const ExecOutcome outcome = Merge(more, db);
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl"), 3);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl WHERE kav_username='fail'"), 0);
    // Two standard areas and a logon area each for ito, kato and sato; nothing of "fail".
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM std_tbl"), 6);
    // "fail" is the only line with a serial number and so the only one that could bring history
    // rows. A row here would have outlived the rollback.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM std_tbl_log"), 0);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM logon_tbl"), 3);
    // The values the failed line took stay taken: "fail" wrote std 5 (6) and
    // 7 (8), logon 3 (4), user area 3 (4) and took user 3 before its row failed.
    EXPECT_EQ(Rows(db, "SELECT kav_username,user_auto,std1_auto,std2_auto,logon_auto FROM user_tbl ORDER BY user_auto;"),
              QStringList({"ito,1,1,2,1", "kato,2,3,4,2", "sato,4,9,10,5"}));
    // The table holds the last numbers given out: sato took user 4, standard areas 9 and 10 and
    // logon area 5. No line has an extension file, hence the 0.
    EXPECT_EQ(Rows(db, "SELECT user_auto,std_auto,logon_auto,uarea_auto,ext_auto FROM autono_tbl;"),
              QStringList({"4,10,5,5,0"}));
    const QByteArray errors = test::ReadAll(more + ".err");
    EXPECT_TRUE(errors.startsWith(Sjis("ユーザーの登録に失敗しました。,1111222233334444,fail,")));
    // One line end means one error line, so the failure did not spread to kato or sato.
    EXPECT_EQ(errors.count("\r\n"), 1);
}

// Collects what Qt would print on standard error while it lives.
class QtWarnings {
public:
    // The handler applies to the whole process. The previous one is kept and put back by the
    // destructor, so later tests print as before.
    QtWarnings() { m_previous = qInstallMessageHandler(&QtWarnings::Collect); }
    ~QtWarnings() { qInstallMessageHandler(m_previous); }
    // Qt takes a plain function as handler, with no object to go with it, so the texts are static.
    // They outlive the object and have to be cleared before a new use.
    static QStringList& Texts()
    {
        static QStringList texts;
        return texts;
    }

private:
    // Keeps the text whatever its type and does not pass it on, so nothing is printed while the
    // handler is in place.
    static void Collect(QtMsgType, const QMessageLogContext&, const QString& text) { Texts() << text; }
    QtMessageHandler m_previous = nullptr;
};

TEST_F(ConverterDb, FailureRoadsPrintNothingOnStandardError)
{
    QtWarnings::Texts().clear();
    // It needs a name to last until the end of the test; an unnamed object would put the old
    // handler back at once.
    const QtWarnings warnings;
    const QString input = Input({FullLine("", "ito")});
    // A file where the user-area folder should be.
    ASSERT_TRUE(QDir().mkpath(world.File("a")));
    // A plain file under the folder's name makes creating the folder fail without any change of
    // permissions, so it works for any user.
    ASSERT_TRUE(test::WriteAll(world.File("a/UserArea Files"), "x"));
    ExecOutcome outcome = NewDb(input, world.File("a/new.kvdb"));
    EXPECT_EQ(outcome.error, "ユーザーエリアファイルの格納用フォルダを作成できません。");
    // One of the extension folders after the user-area folder was made.
    ASSERT_TRUE(QDir().mkpath(world.File("b")));
    ASSERT_TRUE(test::WriteAll(world.File("b/Ext2 Files"), "x"));
    outcome = NewDb(input, world.File("b/new.kvdb"));
    EXPECT_EQ(outcome.error, "拡張エリアファイルの格納用フォルダを作成できません。");
    // The user-area folder had been made before Ext2 failed and has to be removed again.
    EXPECT_FALSE(QDir(world.File("b/UserArea Files")).exists());
    // A refused file, and a merge into a file that is no database.
    ASSERT_TRUE(test::WriteAll(world.File("utf8.csv"), "\xEF\xBB\xBF" + FullLine("", "ito").toUtf8()));
    outcome = NewDb(world.File("utf8.csv"), world.File("c.kvdb"));
    EXPECT_FALSE(outcome.error.isEmpty());
    // 4096 bytes of "j" lack the header SQLite looks for, so the file exists but cannot be read as
    // a database.
    ASSERT_TRUE(test::WriteAll(world.File("junk.kvdb"), QByteArray(4096, 'j')));
    outcome = Merge(input, world.File("junk.kvdb"));
    EXPECT_FALSE(outcome.error.isEmpty());
    // One comparison covers all four failed runs. Comparing with an empty list, and not just
    // counting, shows the texts when it fails.
    EXPECT_EQ(QtWarnings::Texts(), QStringList());
}

// The area name of a line that is rolled back goes with it, from the database
// and from the run's catalogue: a later line that brings the same name adds
// it again instead of pointing at a name that was never stored.
TEST_F(ConverterDb, TheAreaNameOfARolledBackLineGoesWithIt)
{
    const QString db = world.File("new.kvdb");
    ASSERT_TRUE(NewDb(Input({FullLine("", "ito")}), db).completed);
    // The pattern covers fail1 and fail2, so the refusal set up once here serves both merges.
    RefuseUserRows(db, "kav_username LIKE 'fail%'");
    const auto withNewArea = [](const QString& name) {
        QStringList items = FullLine("", name).split(u',');
        // Item 2 is the name of the first standard area; NEWAREA is in no line of the first run,
        // so storing such a line has to add it.
        items[2] = "NEWAREA";
        items[3] = "SC9";
        return items.join(u',');
    };
    ui.service.PushAnswer(MsgNo);
    ASSERT_TRUE(Merge(Input({FullLine("", "kato"), withNewArea("fail1")}, "one.csv"), db).completed);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM areaname_tbl WHERE areaname='NEWAREA'"), 0);
    // ito and kato: the good line before the rolled back one stays.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl"), 2);

    ui.service.PushAnswer(MsgNo);
    // Both lines are in one run, the failing one first. fail2 adds NEWAREA and is rolled back;
    // kudo must then add it afresh, though the same run has already met the name.
    ASSERT_TRUE(Merge(Input({withNewArea("fail2"), withNewArea("kudo")}, "two.csv"), db).completed);
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM areaname_tbl WHERE areaname='NEWAREA'"), 1);
    // The join shows that kudo's area row points at the stored name. The count of names above
    // would hold even with a wrong reference.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM std_tbl s JOIN areaname_tbl a ON a.areaname_auto=s.areaname_auto "
                        "WHERE a.areaname='NEWAREA'"),
              1);
}

TEST_F(ConverterDb, MergeIntoADatabaseOfAnotherQdvIsRefused)
{
    const QString db = world.File("new.kvdb");
    ASSERT_TRUE(NewDb(Input({FullLine("", "ito")}), db).completed);
    // The order is fixed: the library is released, the device folder changed, the other QDV set up
    // in it, and only then is the library loaded again and the login repeated. The database still
    // belongs to the first QDV.
    FreeKavDll("KAVQDV32.DLL");
    const test::ScopedEnv other("KAV_DEVICE_DIR", world.File("other-devices"));
    ASSERT_EQ(KavSimInitQdv("54321"), KAV_SIM_OK);
    ASSERT_EQ(KavSimAddAdmin("ZURIV001", "pass0001"), KAV_SIM_OK);
    ASSERT_TRUE(LoadKavDll("KAVQDV32.DLL"));
    ASSERT_TRUE(RunStartupLogin("ZURIV001", "pass0001").ok);
    const ExecOutcome outcome = Merge(Input({FullLine("", "kato")}, "more.csv"), db);
    EXPECT_FALSE(outcome.completed);
    EXPECT_EQ(outcome.error, "発行QDVが違います。");
    // Only ito's row: the refusal comes before kato is written.
    EXPECT_EQ(Count(db, "SELECT COUNT(*) FROM user_tbl"), 1);
}

// The converter's window with the input file and the new database filled
// in; the application it needs is made once.
std::unique_ptr<TFormDtIMain> WindowFor(const QString& input, const QString& newDb)
{
    // QApplication takes argc by reference and goes on using argv, so both have to live as long as
    // it does and cannot be ordinary locals.
    static int argc = 1;
    static char name[] = "datashift_tests";
    static char* argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
    auto form = std::make_unique<TFormDtIMain>();
    // The fields are found by object name and used unchecked, so a renamed field in the form ends
    // the test with a null pointer.
    form->findChild<QLineEdit*>("Ed_ReadDB")->setText(input);
    form->findChild<QLineEdit*>("Ed_NewDBName")->setText(newDb);
    return form;
}

TEST_F(ConverterDb, TheMainWindowRunsTheConversionAndReportsCompletion)
{
    // Nothing here makes the folder a/b, yet the database has to be in it after the run.
    const auto window = WindowFor(Input({FullLine("0123456789ABCDEF", "ito")}), world.File("a/b/new.kvdb"));
    TFormDtIMain& form = *window;
    form.findChild<QCheckBox*>("Chk_WinPass40")->setChecked(true);
    // Clears what building the window may have reported, so the list compared below holds the
    // messages of the conversion alone.
    ui.service.Clear();
    // click() calls the connected handler directly, so the conversion is over when it returns and
    // the results can be checked at once.
    form.findChild<QPushButton*>("Btn_Exec")->click();
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{"データの移行が完了しました。"});
    EXPECT_EQ(ui.service.Messages().back().icon, MsgIcon::Information);
    EXPECT_TRUE(form.isEnabled());
    EXPECT_EQ(Count(world.File("a/b/new.kvdb"), "SELECT COUNT(*) FROM user_tbl"), 1);
    QString message;
    ASSERT_EQ(OpenConverterDB(message), 0);
    EXPECT_STREQ(gDBVersion.version_data.logonFormat, "40");
    // Here the value is "1", against "0" where NewDatabaseFromASmallFile passes false as the
    // second option, so the window's own setting reaches the version row.
    EXPECT_STREQ(gDBVersion.version_data.issuerPwFixed, "1");
}

// From the window too: a refused line masked whole says which line of the
// input it was; one that shows its user does not need to.
TEST_F(ConverterDb, TheWindowsErrorFileNamesTheLineOfALineMaskedWhole)
{
    // The second line has three items, far from the first password at item 22, yet carries a
    // secret in item 2. It cannot be told which item is which, so all are masked.
    const QString input =
        Input({FullLine("0123456789ABCDEF", "ito"), "0123456789ABCDE0,sato,Secret#2", FullLine("", "ITO")});
    const auto form = WindowFor(input, world.File("new.kvdb"));
    ui.service.Clear();
    ui.service.PushAnswer(MsgNo);
    form->findChild<QPushButton*>("Btn_Exec")->click();
    const auto errors = DecodeCodePage(test::ReadAll(input + ".err"), kCodePageAnsi);
    ASSERT_TRUE(errors.has_value());
    const QStringList lines = errors->split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Three masks stand for the three items. With the user name hidden too, the number in the
    // message is the one way back to the input.
    EXPECT_EQ(lines[0], "項目数が正しくありません（2行目）,********,********,********");
    // This line splits correctly, so its empty serial number and its name stay readable and the
    // message needs no line number.
    EXPECT_TRUE(lines[1].startsWith("すでに同じKavユーザー名が登録されています。,,ITO,")) << lines[1].toStdString();
    EXPECT_EQ(Count(world.File("new.kvdb"), "SELECT COUNT(*) FROM user_tbl"), 1);
}

}  // namespace
}  // namespace kav::datashift
