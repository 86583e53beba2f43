/*
 * Reads the excluded names from the registry and normalises them into a sorted list without
 * duplicates. A missing key is no error: the defaults come back with found still false.
 */
#include "datashift/converter_options.h"

#include "core/state/kav_global.h"
#include "core/text/kav_text.h"
#include "platform/registry.h"

#include <algorithm>

namespace kav::datashift {

ConverterOptions ReadConverterOptions()
{
    ConverterOptions options;
    platform::Registry registry;
    platform::RegistryKey keydesk;
    platform::RegistryKey optionKey;
    if (!registry.OpenKey(QStringLiteral("\\SOFTWARE\\Tavrenne\\Kav Keydesk"), RegReadAccess(), &keydesk).Ok() ||
        !keydesk.OpenSubKey(QStringLiteral("Options"), RegReadAccess(), &optionKey).Ok())
        return options;
    options.found = true;
    // A missing value leaves the list empty while found stays true. The cut comes before the
    // split, so the last name may be kept shortened.
    if (const auto text = optionKey.ReadString(QStringLiteral("Exclude_ExtFile")))
        options.excludeExtNames = ExcludedNamesFromOption(text->left(kExcludeOptionMaxChars));
    return options;
}

QStringList ExcludedNamesFromOption(const QString& text)
{
    QStringList names;
    if (text.isEmpty())
        return names;
    // "b,A,,a" yields b and A: the empty part is skipped and the first spelling wins.
    for (const QString& name : text.split(u',', Qt::SkipEmptyParts)) {
        const bool known = std::any_of(names.begin(), names.end(), [&](const QString& other) {
            return other.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!known)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return CompareTextLocale(a, b) < 0; });
    return names;
}

}  // namespace kav::datashift
