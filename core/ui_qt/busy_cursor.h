#pragma once
// The hourglass held for the scope of a piece of work.
//
//     const auto busy = BusyCursor(Qt::WaitCursor);
//
// The cursor that was on the screen comes back when the object goes out of
// scope. A saved hourglass comes back as the arrow, so an inner scope that
// ends shows the arrow even while an outer scope is still busy.

#include <Qt>

namespace kav {

class [[nodiscard]] TRAIICursor {
public:
    explicit TRAIICursor(Qt::CursorShape cursor);
    ~TRAIICursor();
    TRAIICursor(const TRAIICursor&) = delete;
    TRAIICursor& operator=(const TRAIICursor&) = delete;

private:
    Qt::CursorShape m_saved;
};

// Sets the screen cursor for the caller's scope.
[[nodiscard]] inline TRAIICursor BusyCursor(Qt::CursorShape cursor = Qt::WaitCursor)
{
    return TRAIICursor(cursor);
}

// Sets the screen cursor without restoring it (the card engine's message pump
// shows the hourglass this way).
void SetScreenCursor(Qt::CursorShape shape);

// The cursor the whole program shows now (the arrow when none was set).
Qt::CursorShape ScreenCursor();

}  // namespace kav
