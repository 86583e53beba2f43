#pragma once
// The application object the widget tests need, made once, and helpers to
// answer the modal dialogs of our own.

#include "tests/support/gui_app.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kav::test {

inline QApplication& App()
{
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs `act` on the next modal widget as soon as one is shown.
inline void WhenModal(std::function<void(QWidget*)> act)
{
    WhenModalOf("QWidget", std::move(act));
}

// Opens an edit's own menu as a right click does and chooses the item with
// Qt's text (such as "&Copy"); false when the menu has no such item.
inline bool ChooseEditMenuItem(QLineEdit* edit, const char* qtText)
{
    const QPoint at = edit->rect().center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QApplication::sendEvent(edit, &click);
    QAction* chosen = nullptr;
    QMenu* shown = nullptr;
    for (QMenu* menu : edit->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        for (QAction* item : menu->actions()) {
            if (item->text().section(u'\t', 0, 0) == QLineEdit::tr(qtText)) {
                chosen = item;
                shown = menu;
            }
        }
    }
    if (chosen) {
        chosen->trigger();
    }
    delete shown;
    return chosen != nullptr;
}

// Shows the main window, answers the initial-settings and forced-change
// dialogs of a new database with OK, and waits until the database is open.
template <typename MainWindow>
bool ShowOnNewDatabase(MainWindow& window)
{
    WhenModal([](QWidget* init) {
        init->findChild<QPushButton*>("Btn_OK")->click();
        WhenModal([](QWidget* pwForce) { pwForce->findChild<QPushButton*>("Btn_OK")->click(); });
    });
    window.show();
    QElapsedTimer timer;
    timer.start();
    while ((!window.DatabaseOpen() || QApplication::activeModalWidget()) && timer.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return window.DatabaseOpen();
}

}  // namespace kav::test
