#pragma once
// One line of an import file (46 items) or of a merge file (47 items: the
// card's serial number first): split, checked item group by item group in
// the line's order, and put into the current user's rows, ready for
// WriteCurrentUser. The first failing check gives the line's message.

#include "bulk/import_items.h"

#include <QString>
#include <QStringView>

namespace kav {

inline constexpr int kImportLineItemCount = 46;
inline constexpr int kMergeLineItemCount = 47;

// The items of a line that may hold a password (the Windows password); they
// are masked in the error file. A line with another number of items has its
// password item in an unknown place: both positions are masked.
struct PasswordItems {
    int first = 0;
    int last = 0;
};
[[nodiscard]] PasswordItems PasswordItemsOf(int16_t code, int itemCount);

// context.code decides the layout (206 import, 208 merge). Also sets
// gUserIssueStatus for the write: 0 for an import, 10 for a merged user with
// areas (0, key status 0, for one without).
[[nodiscard]] bool ParseImportLine(ImportContext& context, QStringView line, QString& sErr);
[[nodiscard]] bool ParseMergeLine(ImportContext& context, QStringView line, QString& sErr);

}  // namespace kav
