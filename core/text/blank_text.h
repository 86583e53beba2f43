#pragma once
// Whether a name typed by the administrator holds anything but blanks.

#include <QStringView>

namespace kav {

// True when the text consists only of half-width (U+0020) and full-width
// (U+3000) blanks; an empty text counts as blank.
[[nodiscard]] bool IsSpacesOnly(QStringView text);

}  // namespace kav
