#pragma once
// The result dialog's rows of the last run, taken from the program's state:
// the per-area results and outcomes, the tasks, the current user row (whose
// slots are rolled back) and its saved copy, the area names.

#include "card/driver/kav_result_rows.h"

#include <QStringList>

namespace kav {

[[nodiscard]] ResultFill RollBackFailedRun();

// The name the result list gives the current user's area (std1..ext3).
[[nodiscard]] QString ResultAreaName(int area);

// The lines that name the current user and its card at the end of a message.
[[nodiscard]] QString CurrentUserAndCard();

// The register could not record a card run that wrote areas: the failure,
// then the areas the card now holds that the register does not show, the
// areas deleted from the card (`removed`, by name) that it still shows, the
// user and the card.
[[nodiscard]] QString UnrecordedRunMessage(const QString& failure, const QStringList& removed = {});

// The same, with what to do: make the register writable and press the
// dialog's button (its caption) again, which records what the card got
// without running the card.
[[nodiscard]] QString RecordAgainMessage(const QString& failure, const QString& button,
                                         const QStringList& removed = {});

// After a local run that stopped at a failing area: that area, which the
// card may hold in part, the areas deleted from the card that the run did
// not write again (`removed`, by name), the user and the card.
[[nodiscard]] QString StoppedRunMessage(const QStringList& removed = {});

// A first issue that finished no area on the card leaves the user as it was.
[[nodiscard]] QString NothingIssuedMessage();

}  // namespace kav
