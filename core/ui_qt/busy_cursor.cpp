#include "core/ui_qt/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace kav {
namespace {

// The program keeps one level of override cursor of its own; the screen
// cursor is that level, or the arrow when it is not set.
bool gScreenCursorSet = false;

}  // namespace

void SetScreenCursor(Qt::CursorShape shape)
{
    if (shape == Qt::ArrowCursor) {
        if (gScreenCursorSet) {
            QGuiApplication::restoreOverrideCursor();
            gScreenCursorSet = false;
        }
        return;
    }
    if (gScreenCursorSet) {
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        gScreenCursorSet = true;
    }
}

Qt::CursorShape ScreenCursor()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return gScreenCursorSet && cursor ? cursor->shape() : Qt::ArrowCursor;
}

TRAIICursor::TRAIICursor(Qt::CursorShape cursor)
{
    const Qt::CursorShape current = ScreenCursor();
    m_saved = current == Qt::WaitCursor ? Qt::ArrowCursor : current;
    SetScreenCursor(cursor);
}

TRAIICursor::~TRAIICursor()
{
    SetScreenCursor(m_saved);
}

}  // namespace kav
