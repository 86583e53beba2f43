// Loading a key-name file through "キー名称設定(&K)...": a chosen path that is
// no regular file (a FIFO, a device, a folder) is refused at once with the
// open failure, never waited for.
#include "app/ui/main_window/main_window.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/open_window_fixture.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/qstring_print.h"

#include <QAbstractButton>
#include <QDialog>
#include <QDir>

namespace kav::test {
namespace {

class KeyNameLoadTest : public OpenWindowTest {};

TEST_F(KeyNameLoadTest, WhatIsNoRegularFileIsRefusedAtOnce)
{
    FifoGuard fifo(world.Path() + "/KAV_Pipe.kvk");
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(QDir().mkpath(world.Path() + "/KAV_Folder.kvk"));
    for (const QString& path : {world.Path() + "/KAV_Pipe.kvk", QStringLiteral("/dev/zero"),
                                world.Path() + "/KAV_Folder.kvk"}) {
        SCOPED_TRACE(path.toStdString());
        bool shown = false;
        ui.service.Clear();
        WhenModalOf("kav::TFormKeyName", [&](QWidget* dialog) {
            shown = true;
            ui.service.PushFile(path);
            dialog->findChild<QAbstractButton*>("BBtn_OpenKeyFile")->click();
            static_cast<QDialog*>(dialog)->reject();
        });
        window->Item("MK_KeyNameFile")->trigger();
        EXPECT_TRUE(shown);
        EXPECT_EQ(ui.service.MessageTexts(), QStringList{"キー名称ファイルのオープンに失敗しました。"});
    }
    EXPECT_FALSE(fifo.Released()) << "waited for the FIFO";
}

}  // namespace
}  // namespace kav::test
