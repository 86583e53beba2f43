/*
 * Orders keys by unsigned bytes over their common length, then puts the shorter first, so a prefix
 * sorts before its extension.
 */
#include "core/text/collation_key.h"

#include <algorithm>
#include <cstring>

namespace kav {

int CompareCollationKeys(const QByteArray& a, const QByteArray& b)
{
    const auto n = static_cast<size_t>(std::min(a.size(), b.size()));
    const int r = std::memcmp(a.constData(), b.constData(), n);
    if (r != 0) {
        return r < 0 ? -1 : 1;
    }
    return (a.size() > b.size()) - (a.size() < b.size());
}

}  // namespace kav
