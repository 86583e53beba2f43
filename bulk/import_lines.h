#pragma once
// One line of an import file (46 items) or of a merge file (47 items: the
// card's serial number first): split, checked item group by item group in
// the line's order, and put into the current user's rows, ready for
// WriteCurrentUser. The first failing check gives the line's message.

#include "bulk/import_items.h"
#include "core/text/csv_file.h"

#include <QString>
#include <QStringView>

namespace kav {

inline constexpr int kImportLineItemCount = 46;
inline constexpr int kMergeLineItemCount = 47;

// The leading items that can name the user and the item that holds the
// Windows password: an error file keeps only the former. Each layout keeps
// one item more than its own (the user name; the serial number and the user
// name), so that a line with an extra item in front, a merge line in an
// import file say, still shows whose it is.
inline constexpr PasswordItemLayout kImportPasswordItems{2, 38};
inline constexpr PasswordItemLayout kMergePasswordItems{3, 39};
static_assert(NamesBeforePasswords(kImportPasswordItems) && NamesBeforePasswords(kMergePasswordItems));

// context.code decides the layout (206 import, 208 merge). Also sets
// gUserIssueStatus for the write: 0 for an import, 10 for a merged user with
// areas (0, key status 0, for one without).
[[nodiscard]] bool ParseImportLine(ImportContext& context, QStringView line, QString& sErr);
[[nodiscard]] bool ParseMergeLine(ImportContext& context, QStringView line, QString& sErr);

}  // namespace kav
