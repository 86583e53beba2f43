#pragma once
// Comparing the collation keys of CollationKeyLocale (core/text/kav_text.h).

#include <QByteArray>

namespace kav {

// -1, 0 or 1: two keys compared bytewise.
[[nodiscard]] int CompareCollationKeys(const QByteArray& a, const QByteArray& b);

}  // namespace kav
