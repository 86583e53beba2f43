#pragma once
// Where a message box or the wait form goes: centred over the form that owns
// messages, unless that would put it off the usable desktop, in which case it
// is centred on the owner's monitor (message boxes) or the screen (wait form).
// Pure arithmetic so the rules can be tested without a display.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace kav {

// Centre of `size` over `owner`, each half truncated toward zero.
[[nodiscard]] QPoint CenterOver(const QRect& owner, const QSize& size);

// True when a window of `size` at `pos` stays usable inside a work area of
// `workArea` (only its width and height count): not above the top, its top
// more than 30 pixels above the bottom, at least 50 pixels of it right of the
// left edge and its left more than `rightMargin` pixels left of the right edge.
[[nodiscard]] bool KeepsInsideWorkArea(const QPoint& pos, const QSize& size, const QSize& workArea, int rightMargin);

// Message boxes and the reader selection window. `workArea` is empty when the
// desktop's work area could not be read; the position over the owner is then
// kept as it is.
[[nodiscard]] QPoint PlaceDialog(const QRect& owner, const QSize& size, const std::optional<QRect>& workArea,
                                 const QRect& ownerMonitor);

// A dialog opened over its owner window: centred over it, then moved the
// least that puts it inside `area` (its top-left corner inside when it is
// larger than the area).
[[nodiscard]] QPoint PlaceOverOwner(const QRect& owner, const QSize& size, const QRect& area);

// The wait form: the same idea with a margin of 50 on the right and the
// screen as the fallback.
[[nodiscard]] QPoint PlaceWaitForm(const QRect& owner, const QSize& size, const std::optional<QRect>& workArea,
                                   const QRect& screen);

}  // namespace kav
