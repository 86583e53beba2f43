#pragma once
// Small steps the card dialogs share when they choose the areas of a run.

#include "core/state/password_buffers.h"

#include <QString>

namespace kav {

// The area's row (std1..ext3) takes the PIN flags of the operation code.
void SetAreaPinsForOp(int area, int code);

// True when any area slot of the current user has update word 1.
[[nodiscard]] bool AnyAreaUpdated();

// True when an area of the current user with update word 1 was written by
// the last card run: the card's record then has something new to show.
[[nodiscard]] bool AnyUpdatedAreaWentThrough();

// The closing lines of a failure message: which user and which card it concerns.
[[nodiscard]] QString UserAndCardLines(const QString& userName, const QString& serial);

}  // namespace kav
