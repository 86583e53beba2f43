#pragma once
// tokendesk's main window opened on a new database in the test's folder, the
// way a first start does: the option key names the database, the initial
// settings and the forced-change dialogs are answered with OK.

#include "app/ui/main_window/main_window.h"
#include "platform/registry.h"
#include "tests/app/gui_support.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <memory>
#include <optional>

namespace kav::test {

// Null when the option key could not be written; check DatabaseOpen(). A new
// database takes the initial settings as offered, or the fixed issuer
// password as asked.
inline std::unique_ptr<TFormStavoMain> OpenMainWindow(const QString& dbFile, int showUserCount = 0,
                                                      std::optional<bool> fixedIssuer = std::nullopt)
{
    platform::RegistryKey key;
    if (!platform::Registry().CreateKey("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options", platform::kKeyWrite, &key) ||
        !key.WriteString("DBFile", dbFile) || (showUserCount > 0 && !key.WriteDword("ShowUserCount", showUserCount))) {
        return nullptr;
    }
    auto window = std::make_unique<TFormStavoMain>();
    WhenModal([fixedIssuer](QWidget* init) {
        if (fixedIssuer) {
            init->findChild<QCheckBox*>("Chk_FixedSPass")->setChecked(*fixedIssuer);
        }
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
