/*
 * Stops at the first unit that is neither kind of blank.
 */
#include "core/text/blank_text.h"

namespace kav {

bool IsSpacesOnly(QStringView text)
{
    for (const QChar c : text)
        if (c != u' ' && c != u'\u3000')
            return false;
    return true;
}

}  // namespace kav
