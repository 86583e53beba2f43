#pragma once
// The QApplication that widget tests need, made once per test program.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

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

// Runs `act` on the next modal widget of the class (as QObject::inherits
// names it, "QWidget" for any) as soon as one is shown.
inline void WhenModalOf(const char* className, std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, className, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->inherits(className)) {
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start();
}

}  // namespace kav::test
