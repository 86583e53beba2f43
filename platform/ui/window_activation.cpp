#include "platform/ui/window_activation.h"

#include <QWidget>

namespace kav::platform {

void BringWindowForward(QWidget* window)
{
    if (!window) {
        return;
    }
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace kav::platform
