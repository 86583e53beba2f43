#pragma once
// tokendesk's main window opened on a new database in the test's folder, the
// way a first start does: the option key names the database, the initial
// settings and the forced-change dialogs are answered with OK.

#include "app/ui/main_window/main_window.h"
#include "platform/registry.h"
#include "tests/app/gui_support.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <memory>

namespace kav::test {

// Null when the option key could not be written; check DatabaseOpen().
inline std::unique_ptr<TFormStavoMain> OpenMainWindow(const QString& dbFile, int showUserCount = 0)
{
    platform::RegistryKey key;
    if (!platform::Registry().CreateKey("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options", platform::kKeyWrite, &key) ||
        !key.WriteString("DBFile", dbFile) || (showUserCount > 0 && !key.WriteDword("ShowUserCount", showUserCount))) {
        return nullptr;
    }
    auto window = std::make_unique<TFormStavoMain>();
    WhenModal([](QWidget* init) {
        init->findChild<QPushButton*>("Btn_OK")->click();
        WhenModal([](QWidget* pwForce) { pwForce->findChild<QPushButton*>("Btn_OK")->click(); });
    });
    window->show();
    QElapsedTimer timer;
    timer.start();
    while ((!window->DatabaseOpen() || QApplication::activeModalWidget()) && timer.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return window;
}

}  // namespace kav::test
