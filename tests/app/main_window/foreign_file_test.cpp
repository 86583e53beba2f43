// A file named as the database that is not one of this system's (another
// program's SQLite database, one holding a table named like one of ours, an
// empty file) is refused when the main window opens it, with a message that
// says so, and nothing is written into it.
#include "app/ui/main_window/main_window.h"
#include "core/binding/kav_first.h"
#include "core/db/kav_sqlite.h"
#include "core/ui/kav_ui.h"
#include "devices/kav_sim_control.h"
#include "platform/registry.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/open_window_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <memory>

namespace kav {
namespace {

TEST(MainWindowForeignFile, AnotherProgramsDatabaseAndAnEmptyFileAreRefusedUnchanged)
{
    test::App();
    test::TempWorld world;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", world.Path()};
    ScopedRecordingUi ui;
    ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    ASSERT_TRUE(LoadAllKavDlls());
    ASSERT_TRUE(QDir().mkpath(world.File("db")));
    for (const QString& path : test::MakeForeignDatabases(world.File("db"))) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray before = test::ReadAll(path);
        ui.service.Clear();
        platform::RegistryKey key;
        ASSERT_TRUE(
            platform::Registry().CreateKey("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options", platform::kKeyWrite, &key));
        ASSERT_TRUE(key.WriteString("DBFile", path));
        const auto window = std::make_unique<TFormStavoMain>();
        window->show();
        // The opening runs from the message loop once the window is shown.
        ASSERT_TRUE(test::WaitUntil([&] { return window->DatabaseOpen() || !ui.service.MessageTexts().isEmpty(); }));
        EXPECT_FALSE(window->DatabaseOpen());
        EXPECT_EQ(ui.service.MessageTexts(),
                  QStringList{"指定されたファイルは本システムのデータベースではありません。"});
        EXPECT_EQ(test::ReadAll(path), before) << "written into before it was refused";
        EXPECT_FALSE(QFile::exists(path + "-journal"));
        window->Item("MS_NoBackUpMsg")->setChecked(true);
        window->Item("MS_NoBackUpMsg")->trigger();
    }
    FreeAllKavDlls();
}

}  // namespace
}  // namespace kav
