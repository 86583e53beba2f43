#pragma once
// Small steps the card dialogs share when they choose the areas of a run.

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

// The 17-byte password buffers of a card dialog: kept for the program's run
// only where a Part says so; cleared by the dialogs after each run.
struct PasswordBuffers {
    char currentIssuer[17] = {};
    char newIssuer[17] = {};
    char owner[17] = {};
    void Clear();
};

}  // namespace kav
