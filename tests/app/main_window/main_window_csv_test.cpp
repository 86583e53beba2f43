// The CSV commands from tokendesk's menus, offscreen over a real database:
// the file dialogs they ask for, the list after an import, the export's
// closing question, and the enabled states a user sees.
#include "app/ui/main_window/main_window.h"
#include "core/binding/kav_first.h"
#include "core/state/kav_global.h"
#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "core/ui/kav_ui.h"
#include "devices/kav_sim_control.h"
#include "platform/registry.h"
#include "tests/app/gui_support.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <functional>
#include <sys/stat.h>

namespace kav {
namespace {

// The 46 items of an import line with standard area 1 and a logon area
// whose Windows password is given (item 38).
QStringList Items(const QString& name, const QString& password)
{
    // Items 0 to 6; the 18 blanks that follow are items 7 to 24, so the logon area starts at item
    // 25 with "taro". The tests change items by these indexes, so adding or dropping one here
    // moves them all.
    QStringList items{name, "AREA1", "", "OP1", "20991231", "100000000", "1"};
    for (int i = 0; i < 18; ++i) items << QString();
    // Items 25 to 45: "taro" is 25, the date 29, the "1" before the password 37, the password 38
    // and the last blank, the remark, 45.
    items << "taro" << "" << "" << "" << "20991231" << "" << "" << "" << ";" << "0" << "0" << "0" << "1" << password
          << "0" << "" << "" << "" << "" << "" << "";
    return items;
}

QString Line(const QString& name, const QString& password)
{
    return JoinCsvItems(Items(name, password));
}

// Each test gets its own folder, database and window. The import and export commands run to their
// end inside trigger(), so the chosen file and the answers to later questions are queued before
// it, in the order they are asked for. ui.service.Clear() between two commands keeps the requests
// and messages of the first out of the checks on the second.
class MainWindowCsvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::App();
        ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
        ASSERT_TRUE(LoadAllKavDlls());
        platform::RegistryKey key;
        ASSERT_TRUE(
            platform::Registry().CreateKey("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options", platform::kKeyWrite, &key));
        ASSERT_TRUE(key.WriteString("DBFile", world.File("db/csv.kvdb")));
        window = std::make_unique<TFormStavoMain>();
        ASSERT_TRUE(test::ShowOnNewDatabase(*window));
        ui.service.Clear();
    }
    void TearDown() override
    {
        // trigger() flips a checkable item, so it ends unchecked, with triggered emitted as if a
        // user had chosen it. The window is then destroyed before the libraries are released.
        window->Item("MS_NoBackUpMsg")->setChecked(true);
        window->Item("MS_NoBackUpMsg")->trigger();
        window.reset();
        FreeAllKavDlls();
    }
    // Writes the lines in the ANSI code page, each ended by CR LF, and returns the full path. The
    // encoded result is dereferenced directly, so a line must hold only characters of that code
    // page. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    QString WriteCsv(const QString& name, const QStringList& lines)
    {
        QByteArray bytes;
        for (const QString& line : lines) bytes += *EncodeCodePage(line, kCodePageAnsi) + "\r\n";
        EXPECT_TRUE(QDir().mkpath(world.File("in")));
        EXPECT_TRUE(test::WriteAll(world.File("in/" + name), bytes));
        return world.File("in/" + name);
    }
    // The file dialogs asked for since the last Clear(), oldest first, picked out of the recorded
    // events of all kinds. It reads the fixture's own service, so requests made while another
    // service is set do not appear here.
    std::vector<FileRequest> FileRequests() const
    {
        std::vector<FileRequest> requests;
        for (const auto& event : ui.service.Events())
            if (event.kind == RecordingUiService::Event::File)
                requests.push_back(event.file);
        return requests;
    }

    // Built from top to bottom and destroyed the other way round: the window goes first, while the
    // recording service, the environment variable and the folder it uses still exist.
    test::TempWorld world;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", world.Path()};
    ScopedRecordingUi ui;
    std::unique_ptr<TFormStavoMain> window;
};

TEST_F(MainWindowCsvTest, ImportFromTheMenuFillsTheListAndRemembersTheFolder)
{
    EXPECT_TRUE(window->Item("MU_Import")->isEnabled());
    EXPECT_TRUE(window->Item("MU_Merge")->isEnabled());
    EXPECT_TRUE(window->findChild<QMenu*>("MF_CSV")->isEnabled());
    EXPECT_FALSE(window->Item("MF_ListExport")->isEnabled());  // the list is empty

    // Three lines, two users: ito's has a logon area but no password and is refused, which brings
    // up the message about the error file. The MsgNo below answers its question.
    const QString path = WriteCsv("users.csv", {Line("abe", "Pw#12345"), Line("ito", ""), Line("ueda", "Pw#2")});
    ui.service.PushFile(path);
    ui.service.PushAnswer(MsgNo);
    window->Item("MU_Import")->trigger();
    ASSERT_EQ(FileRequests().size(), 1u);
    EXPECT_EQ(FileRequests()[0].kind, FileRequest::Open);
    EXPECT_EQ(FileRequests()[0].directory, "");
    EXPECT_EQ(FileRequests()[0].filter, "発行データ インポートファイル(*.csv);;すべてのファイル (*.*)");
    ASSERT_EQ(ui.service.Messages().size(), 1u);
    EXPECT_TRUE(ui.service.Messages()[0].text.startsWith("読み込みに失敗したデータをログファイルに出力しました。"));
    EXPECT_EQ(window->UserList().Count(), 2);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_EQ(window->StatusPanelText(1), "");
    EXPECT_TRUE(window->Item("MF_ListExport")->isEnabled());

    // Cancelling the chooser ends the command; the folder of the last file is offered.
    ui.service.Clear();
    ui.service.PushFile(QString());
    window->Item("MU_Import")->trigger();
    ASSERT_EQ(FileRequests().size(), 1u);
    EXPECT_EQ(FileRequests()[0].directory, world.File("in"));
    EXPECT_TRUE(ui.service.Messages().empty());
    ui.service.Clear();
    ui.service.PushFile(QString());
    window->Item("MU_Merge")->trigger();
    EXPECT_EQ(FileRequests()[0].directory, "");  // merge keeps a folder of its own
    EXPECT_EQ(FileRequests()[0].filter, "発行データ マージファイル(*.csv);;すべてのファイル (*.*)");
}

// Records what the status panel shows when each message appears.
class PanelAtMessages : public RecordingUiService {
public:
    explicit PanelAtMessages(std::function<QString()> panel) : m_panel(std::move(panel)) {}
    MsgButton ShowMessage(const MessageRequest& request) override
    {
        // Taken before the base class records and answers the message, so panels[i] is what the
        // user saw behind MessageTexts()[i].
        panels << m_panel();
        return RecordingUiService::ShowMessage(request);
    }
    QStringList panels;

private:
    std::function<QString()> m_panel;
};

TEST_F(MainWindowCsvTest, TheImportsClosingMessageFindsEveryLineCounted)
{
    // Lines read faster than the count is repainted: the message after the
    // last one must not find an older count in the status panel.
    QStringList lines;
    // Even numbers have a password and are taken, odd ones have none and are refused: 150 users in
    // the list and 150 lines in the error file.
    for (int n = 0; n < 300; ++n) lines << Line(QString("user%1").arg(n), n % 2 ? "" : "Pw#12345");
    const QString path = WriteCsv("users.csv", lines);
    PanelAtMessages service([this] { return window->StatusPanelText(1); });
    UiService* const previous = SetUiService(&service);
    service.PushFile(path);
    service.PushAnswer(MsgNo);   // not to the error file's folder
    service.PushAnswer(MsgYes);  // more users than the list shows at first: all of them
    window->Item("MU_Import")->trigger();
    // Put back before the first assertion: a failed ASSERT returns at once, and the global pointer
    // would be left on a local object that no longer exists.
    SetUiService(previous);
    ASSERT_EQ(service.MessageTexts().size(), 2) << service.MessageTexts().join(" / ").toStdString();
    EXPECT_TRUE(service.MessageTexts()[0].startsWith("読み込みに失敗したデータをログファイルに出力しました。"));
    // The count is of lines read, refused ones included, so it is 300 although only 150 users
    // arrive.
    EXPECT_EQ(service.panels[0], QString("300件読み込み中..."));
    EXPECT_EQ(window->UserList().Count(), 150);
    EXPECT_EQ(window->StatusPanelText(1), "");
}

TEST_F(MainWindowCsvTest, ShiftedLinesNeverRepeatTheWindowsPasswordInTheErrorFile)
{
    // Lines written by hand, not by the export: items joined by commas alone,
    // so that a blank splits an item and a lost comma joins two.
    struct Shift {
        const char* what;
        std::function<void(QStringList&)> change;
    };
    // The indexes are those of Items(), with the password at 38. Removing item 30 moves it to 37,
    // removing two at the start moves it to 36, and an extra item in front moves it to 39, so a
    // mask tied to one fixed position would miss it.
    const Shift shifts[] = {
        {"an item missing before the password", [](QStringList& i) { i.removeAt(30); }},
        {"two items missing at the start", [](QStringList& i) { i.removeAt(1), i.removeAt(1); }},
        {"a password with a blank", [](QStringList& i) { i[38] = i[38] + "A " + i[38] + "B"; }},
        {"a comment with blanks", [](QStringList& i) { i[27] = "a b c"; }},
        {"a quoted full name run on", [](QStringList& i) { i[26] = "|x|y"; }},
        {"a comment with a blank and an item missing", [](QStringList& i) { i[27] = "a b", i.removeAt(30); }},
        {"an item too many", [](QStringList& i) { i.append("z"); }},
        {"a line of the other command's layout", [](QStringList& i) { i.prepend("0123456789ABCDEF"); }},
    };
    // A different password for each line, so a failure shows whose password came through.
    const auto secret = [](int n) { return QStringLiteral("Sx%1Pw").arg(n); };
    for (const char* command : {"MU_Import", "MU_Merge"}) {
        const bool merge = QByteArray(command) == "MU_Merge";
        QStringList lines;
        for (int n = 0; n < int(std::size(shifts)); ++n) {
            QStringList items = Items(QStringLiteral("u%1").arg(n), secret(n));
            shifts[n].change(items);
            // Added after the change, so the same shifts serve both commands; every item then
            // stands one place further on. For n = 3 the serial is FEDCBA9876543203, 16 characters
            // and different for each line.
            if (merge)
                items.prepend(QStringLiteral("FEDCBA98765432%1").arg(n, 2, 10, QChar(u'0')));
            lines << items.join(u',');
        }
        const QString path = WriteCsv(QString::fromLatin1(command) + ".csv", lines);
        ui.service.Clear();
        ui.service.PushFile(path);
        ui.service.PushAnswer(MsgNo);
        window->Item(command)->trigger();
        EXPECT_EQ(window->UserList().Count(), 0) << command;

        // The error file is named after the input file, with .err appended. Text that cannot be
        // decoded becomes an empty string, which the count below then reports; the empty piece
        // after the last line break is skipped.
        const QStringList errors = DecodeCodePage(test::ReadAll(gDataFolder + "/" + command + ".csv.err"), kCodePageAnsi)
                                       .value_or(QString())
                                       .split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(errors.size(), qsizetype(std::size(shifts))) << command;
        for (int n = 0; n < int(std::size(shifts)); ++n) {
            EXPECT_FALSE(errors[n].contains(secret(n))) << command << ", " << shifts[n].what << ": "
                                                        << errors[n].toStdString();
            // Looked for anywhere in the line, because the message and, for a merge, the serial
            // come before the name.
            EXPECT_TRUE(errors[n].contains(QStringLiteral("u%1,").arg(n))) << "the user stays recognisable";
        }
    }
}

// A refused line too short to reach its password is masked whole; its
// message then says which line of the input it was. A line that keeps its
// user in the clear is written as before.
TEST_F(MainWindowCsvTest, ALineMaskedWholeNamesItsPlaceInTheInput)
{
    for (const char* command : {"MU_Import", "MU_Merge"}) {
        const bool merge = QByteArray(command) == "MU_Merge";
        const auto line = [merge](QStringList items, const char* serial) {
            if (merge)
                items.prepend(QString::fromLatin1(serial));
            return items.join(u',');
        };
        // Both commands run on the same database, so each has its own names; otherwise the merge
        // would meet the user i1 that the import has just registered.
        const QString name = merge ? "m" : "i";
        // The first line is taken, the second stops after three items, and the third repeats the
        // first one's name, which gives two errors of different kinds.
        const QString path = WriteCsv(QString::fromLatin1(command) + ".csv",
                                      {line(Items(name + "1", "Pw#1"), "0000000000000001"),
                                       line({name + "2", "AREA1", "Secret#2"}, "0000000000000002"),
                                       line(Items(name + "1", "Pw#3"), "0000000000000003")});
        ui.service.Clear();
        ui.service.PushFile(path);
        ui.service.PushAnswer(MsgNo);
        window->Item(command)->trigger();
        const QStringList errors = DecodeCodePage(test::ReadAll(gDataFolder + "/" + command + ".csv.err"), kCodePageAnsi)
                                       .value_or(QString())
                                       .split("\r\n", Qt::SkipEmptyParts);
        ASSERT_EQ(errors.size(), 2) << command;
        // One mask for each item of the short line: three for the import, four for the merge with
        // its serial.
        const QString masked = merge ? ",********,********,********,********" : ",********,********,********";
        EXPECT_EQ(errors[0], "項目数が正しくありません。（2行目）" + masked) << command;
        EXPECT_TRUE(errors[1].startsWith("既に同じKavユーザー名が登録されています。," +
                                         (merge ? "0000000000000003," : QString()) + name + "1,"))
            << command << ": " << errors[1].toStdString();
    }
}

TEST_F(MainWindowCsvTest, ImportRefusesForeignBytesAndFilesThatAreNoFiles)
{
    // Enough good lines first that the file is still taken for code page 932.
    QByteArray content;
    for (int n = 0; n < 6; ++n) content += *EncodeCodePage(Line(QStringLiteral("g%1").arg(n), "Pw#1"), kCodePageAnsi) + "\r\n";
    // Makes sure that the foreign byte comes only after more than 512 bytes of good text.
    ASSERT_GT(content.size(), 512);
    QStringList bad = Items("bad", "Pw#2");
    bad[45] = "memo@x";  // the remark would have taken anything
    // The '@' only marks the place: 0xFF is a raw byte, not a character of the text, so it is put
    // in once the line is encoded. No other item holds an '@'.
    content += EncodeCodePage(JoinCsvItems(bad), kCodePageAnsi)->replace('@', '\xFF') + "\r\n";
    content += *EncodeCodePage(Line("after", "Pw#3"), kCodePageAnsi) + "\r\n";
    ASSERT_TRUE(QDir().mkpath(world.File("in")));
    ASSERT_TRUE(test::WriteAll(world.File("in/bytes.csv"), content));
    ui.service.PushFile(world.File("in/bytes.csv"));
    ui.service.PushAnswer(MsgNo);
    window->Item("MU_Import")->trigger();
    // The six lines before and the one after: a refused line does not end the import.
    EXPECT_EQ(window->UserList().Count(), 7);
    const QByteArray errors = test::ReadAll(gDataFolder + "/bytes.csv.err");
    EXPECT_TRUE(errors.startsWith(*EncodeCodePage(u"インポートファイルの行にUnicode文字を使用することはできません。,bad,", kCodePageAnsi)))
        << errors.left(120).toStdString();
    EXPECT_FALSE(errors.contains("Pw#2"));

    // A FIFO (which nothing writes) or a device is not read, and is no missing file either.
    const QString fifo = world.File("in/fifo.csv");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, so an import
    // that simply opened the path would hang here.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/null")}) {
        ui.service.Clear();
        ui.service.PushFile(path);
        window->Item("MU_Import")->trigger();
        EXPECT_EQ(ui.service.MessageTexts(), QStringList{"ファイルの読み込みに失敗しました。"}) << path.toStdString();
    }
    EXPECT_EQ(window->UserList().Count(), 7);
}

TEST_F(MainWindowCsvTest, ExportsAskToShowTheFileAndAppendTheExtension)
{
    // Users whose areas differ from one to the next: each line holds its own.
    QStringList ito = Items("ito", "Pw#12345");
    ito[1] = "AREA3";
    ito[7] = "AREA2";
    ito[9] = "OP2";
    ito[10] = "20301231";
    ito[11] = "010000000";
    ito[12] = "0";
    ito[25] = "jiro";
    QStringList udo = Items("udo", "");
    // Blanks the whole logon area, items 25 to 39, including the "1" at 37. Without that area the
    // empty password is no error, so all three lines are taken and no answer needs to be queued.
    for (int i = 25; i < 40; ++i) udo[i] = QString();
    ui.service.PushFile(
        WriteCsv("users.csv", {Line("abe", "Pw#12345"), JoinCsvItems(ito), JoinCsvItems(udo)}));
    window->Item("MU_Import")->trigger();
    ASSERT_EQ(window->UserList().Count(), 3) << ui.service.MessageTexts().join(" / ").toStdString();
    ui.service.Clear();

    ASSERT_TRUE(QDir().mkpath(world.File("out")));
    // Given without an extension, so the message and the file must show all.csv. The list.CSV
    // further down already has one, in capitals, and must keep its name.
    ui.service.PushFile(world.File("out/all"));
    ui.service.PushAnswer(MsgNo);
    window->Item("MF_CSV_All")->trigger();
    ASSERT_EQ(FileRequests().size(), 1u);
    EXPECT_EQ(FileRequests()[0].kind, FileRequest::Save);
    EXPECT_TRUE(FileRequests()[0].directory.endsWith("/DB Files/"));
    EXPECT_EQ(FileRequests()[0].filter, "発行データファイル(*.csv)");
    ASSERT_EQ(ui.service.Messages().size(), 1u);
    EXPECT_EQ(ui.service.Messages()[0].text, "ＣＳＶファイルに出力しました。\r\n\r\n" + world.File("out/all.csv") +
                                                 "\r\n\r\nファイルの場所を表示しますか？");
    EXPECT_EQ(ui.service.Messages()[0].icon, MsgIcon::Information);
    const QList<QByteArray> lines = test::ReadAll(world.File("out/all.csv")).split('\n');
    // Three lines, each ended by a line feed, leave an empty fourth piece.
    ASSERT_EQ(lines.size(), 4);
    // Name, standard areas 1 and 2, the logon user name.
    const auto parts = [&lines](int n) {
        const QStringList items = QString::fromLatin1(lines[n]).split(u',');
        return QStringList{items.value(1), items.value(2), items.value(8), items.value(26)};
    };
    EXPECT_EQ(parts(0), QStringList({"abe", "AREA1", "", "taro"}));
    EXPECT_EQ(parts(1), QStringList({"ito", "AREA3", "AREA2", "jiro"}));
    EXPECT_EQ(parts(2), QStringList({"udo", "AREA1", "", ""}));

    ui.service.Clear();
    ui.service.PushFile(world.File("out/list.CSV"));
    ui.service.PushAnswer(MsgYes);
    window->Item("MF_ListExport")->trigger();
    EXPECT_EQ(FileRequests()[0].directory, world.File("out"));
    EXPECT_TRUE(test::ReadAll(world.File("out/list.CSV")).startsWith("abe,"));
    EXPECT_EQ(test::ReadAll(world.File("out/list.CSV")).count('\n'), 3);
    // MsgYes to the closing question must end in showing the folder, so that is the last event
    // recorded.
    EXPECT_EQ(ui.service.Events().back().kind, RecordingUiService::Event::Folder);

    // A folder that cannot take the file: an error, and the window is usable again.
    ui.service.Clear();
    // list.CSV is a file by now, so a path that uses it as a folder cannot be created, whatever
    // rights the test runs with.
    ui.service.PushFile(world.File("out/list.CSV/x.csv"));
    window->Item("MF_CSV_Def")->trigger();
    ASSERT_EQ(ui.service.Messages().size(), 1u);
    EXPECT_EQ(ui.service.Messages()[0].icon, MsgIcon::Error);
    EXPECT_TRUE(window->isEnabled());
}

}  // namespace
}  // namespace kav
