#include "core/ui_qt/center_dialog_hook.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include "core/ui/dialog_placement.h"
#include "core/ui_qt/message_owner.h"

namespace kav {

std::optional<QRect> DesktopWorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return std::nullopt;
    }
    return screen->availableGeometry();
}

CenterDialogHook::CenterDialogHook(bool readerSelect, QObject* parent) : QObject(parent), m_readerSelect(readerSelect)
{
    QCoreApplication::instance()->installEventFilter(this);
}

CenterDialogHook::~CenterDialogHook()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool CenterDialogHook::IsCentred(const QWidget* window) const
{
    if (!window || !window->isWindow()) {
        return false;
    }
    if (qobject_cast<const QMessageBox*>(window) || qobject_cast<const QFileDialog*>(window)) {
        return true;
    }
    return m_readerSelect && window->windowTitle() == QString::fromUtf8(kReaderSelectTitle);
}

bool CenterDialogHook::eventFilter(QObject* watched, QEvent* event)
{
    // A message box settles its final size while it is being shown, after the
    // Show event: centre again once it is on screen.
    if ((event->type() == QEvent::Show || event->type() == QEvent::ShowToParent) && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (IsCentred(window)) {
            Centre(window);
        }
    }
    return false;
}

void CenterDialogHook::Centre(QWidget* window) const
{
    const QWidget* owner = MessageOwner();
    if (!owner || owner == window) {
        return;
    }
    const QRect ownerRect = owner->frameGeometry();
    // The monitor the owner is on: the one holding its centre, else its own screen.
    const QScreen* screen = QGuiApplication::screenAt(ownerRect.center());
    if (!screen) {
        screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    }
    const QRect monitor = screen ? screen->geometry() : ownerRect;
    window->move(PlaceDialog(ownerRect, window->frameGeometry().size(), DesktopWorkArea(), monitor));
}

}  // namespace kav
