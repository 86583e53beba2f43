/*
 * Stops Escape from reaching the shared login's key handling, and chooses the window to activate
 * by whether the login is visible.
 */
#include "datashift/ui/converter_login.h"

#include <QKeyEvent>

namespace kav {

ConverterLogin::ConverterLogin(QWidget* parent) : TFormStartup(parent)
{
    setWindowTitle(QStringLiteral("Kav DB Converter B管理者認証"));
}

void ConverterLogin::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TFormStartup::keyPressEvent(event);
}

QWidget* WindowToActivate(QWidget* login, QWidget* mainWindow)
{
    // A null login also gives the main window.
    return login && login->isVisible() ? login : mainWindow;
}

}  // namespace kav
