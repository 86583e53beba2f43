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

namespace kav {
namespace {

QString Line(const QString& name, const QString& password)
{
    QStringList items{name, "AREA1", "", "OP1", "20991231", "100000000", "1"};
    for (int i = 0; i < 18; ++i) items << QString();
    items << "taro" << "" << "" << "" << "20991231" << "" << "" << "" << ";" << "0" << "0" << "0" << "1" << password
          << "0" << "" << "" << "" << "" << "" << "";
    return JoinCsvItems(items);
}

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
        window->Item("MS_NoBackUpMsg")->setChecked(true);
        window->Item("MS_NoBackUpMsg")->trigger();
        window.reset();
        FreeAllKavDlls();
    }
    QString WriteCsv(const QString& name, const QStringList& lines)
    {
        QByteArray bytes;
        for (const QString& line : lines) bytes += *EncodeCodePage(line, kCodePageAnsi) + "\r\n";
        EXPECT_TRUE(QDir().mkpath(world.File("in")));
        EXPECT_TRUE(test::WriteAll(world.File("in/" + name), bytes));
        return world.File("in/" + name);
    }
    std::vector<FileRequest> FileRequests() const
    {
        std::vector<FileRequest> requests;
        for (const auto& event : ui.service.Events())
            if (event.kind == RecordingUiService::Event::File)
                requests.push_back(event.file);
        return requests;
    }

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

TEST_F(MainWindowCsvTest, ExportsAskToShowTheFileAndAppendTheExtension)
{
    ui.service.PushFile(WriteCsv("users.csv", {Line("abe", "Pw#12345")}));
    window->Item("MU_Import")->trigger();
    ASSERT_EQ(window->UserList().Count(), 1);
    ui.service.Clear();

    ASSERT_TRUE(QDir().mkpath(world.File("out")));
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
    EXPECT_TRUE(test::ReadAll(world.File("out/all.csv")).startsWith(",abe,AREA1,"));

    ui.service.Clear();
    ui.service.PushFile(world.File("out/list.CSV"));
    ui.service.PushAnswer(MsgYes);
    window->Item("MF_ListExport")->trigger();
    EXPECT_EQ(FileRequests()[0].directory, world.File("out"));
    EXPECT_TRUE(test::ReadAll(world.File("out/list.CSV")).startsWith("abe,"));
    EXPECT_EQ(ui.service.Events().back().kind, RecordingUiService::Event::Folder);

    // A folder that cannot take the file: an error, and the window is usable again.
    ui.service.Clear();
    ui.service.PushFile(world.File("out/list.CSV/x.csv"));
    window->Item("MF_CSV_Def")->trigger();
    ASSERT_EQ(ui.service.Messages().size(), 1u);
    EXPECT_EQ(ui.service.Messages()[0].icon, MsgIcon::Error);
    EXPECT_TRUE(window->isEnabled());
}

}  // namespace
}  // namespace kav
