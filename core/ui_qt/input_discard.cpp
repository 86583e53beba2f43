#include "core/ui_qt/input_discard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace kav {

bool IsUserInputEvent(const QObject* receiver, int eventType)
{
    switch (static_cast<QEvent::Type>(eventType)) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::ContextMenu:
            // Only input bound for the program's windows; other objects (timers,
            // models) never receive these types anyway.
            return receiver && (receiver->isWidgetType() || receiver->isWindowType());
        default:
            return false;
    }
}

InputDiscardScope::InputDiscardScope()
{
    QCoreApplication::instance()->installEventFilter(this);
}

InputDiscardScope::~InputDiscardScope()
{
    // Input that arrived while the run held the thread is still queued in the
    // window system and in Qt's post queue: deliver it now, through the filter.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::instance()->removeEventFilter(this);
}

bool InputDiscardScope::eventFilter(QObject* watched, QEvent* event)
{
    return IsUserInputEvent(watched, event->type());
}

void DiscardPendingInput()
{
    const InputDiscardScope discard;
}

}  // namespace kav
