#pragma once
// What the converter reads from tokendesk's option key at start: that the key
// exists, and the extension-area names excluded from data updates, which a
// new database takes into its settings.

#include <QString>
#include <QStringList>

namespace kav::datashift {

// The longest option text taken; a longer value is cut there.
inline constexpr int kExcludeOptionMaxChars = 1024;

struct ConverterOptions {
    bool found = false;  // both keys exist
    QStringList excludeExtNames;
};

[[nodiscard]] ConverterOptions ReadConverterOptions();

// The option text as a sorted list: split at "," only (blanks belong to the
// names), a name repeated in other letter case kept once.
[[nodiscard]] QStringList ExcludedNamesFromOption(const QString& text);

}  // namespace kav::datashift
