#pragma once
// The QApplication that widget tests need, made once per test program.

#include <QApplication>

namespace kav::test {

inline QApplication& GuiApp()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *app;
    }
    static int argc = 1;
    static char name[] = "kav-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

}  // namespace kav::test
