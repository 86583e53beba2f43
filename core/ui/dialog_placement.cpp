#include "core/ui/dialog_placement.h"

#include <algorithm>

namespace kav {
namespace {

constexpr int kBottomMargin = 30;
constexpr int kMinVisibleWidth = 50;
constexpr int kDialogRightMargin = 30;
constexpr int kWaitFormRightMargin = 50;

QPoint PlaceWithFallback(const QRect& owner, const QSize& size, const std::optional<QRect>& workArea,
                         const QRect& fallback, int rightMargin)
{
    const QPoint pos = CenterOver(owner, size);
    if (!workArea || KeepsInsideWorkArea(pos, size, workArea->size(), rightMargin)) {
        return pos;
    }
    return CenterOver(fallback, size);
}

}  // namespace

QPoint CenterOver(const QRect& owner, const QSize& size)
{
    // C++ integer division truncates toward zero, as the placement rules want
    // when the window is larger than its owner.
    return {owner.x() + (owner.width() - size.width()) / 2, owner.y() + (owner.height() - size.height()) / 2};
}

bool KeepsInsideWorkArea(const QPoint& pos, const QSize& size, const QSize& workArea, int rightMargin)
{
    return pos.y() >= 0 && workArea.height() > pos.y() + kBottomMargin && pos.x() + size.width() >= kMinVisibleWidth &&
           workArea.width() > pos.x() + rightMargin;
}

QPoint PlaceDialog(const QRect& owner, const QSize& size, const std::optional<QRect>& workArea,
                   const QRect& ownerMonitor)
{
    return PlaceWithFallback(owner, size, workArea, ownerMonitor, kDialogRightMargin);
}

QPoint PlaceOverOwner(const QRect& owner, const QSize& size, const QRect& area)
{
    const QPoint centred = CenterOver(owner, size);
    const int x = std::max(area.left(), std::min(centred.x(), area.left() + area.width() - size.width()));
    const int y = std::max(area.top(), std::min(centred.y(), area.top() + area.height() - size.height()));
    return {x, y};
}

QPoint PlaceWaitForm(const QRect& owner, const QSize& size, const std::optional<QRect>& workArea, const QRect& screen)
{
    return PlaceWithFallback(owner, size, workArea, screen, kWaitFormRightMargin);
}

}  // namespace kav
