#include "card/qdv/kav_key_cache.h"

#include <optional>

#include "card/records/kav_card_fields.h"
#include "card/qdv/kav_qdv.h"
#include "core/state/kav_global.h"

namespace kav {

TKavKeyCache gKeyCache;

bool GetCachedAreaKey(QByteArrayView keyName, TKavKeyEntry& entry, TKavResult& result)
{
    const QByteArray name =
        keyName.toByteArray().left(keyName.indexOf('\0') < 0 ? keyName.size() : keyName.indexOf('\0'));
    for (int i = 0; i < gKeyCache.count; ++i) {
        if (FieldText(gKeyCache.entries[std::size_t(i)].keyName) == name) {
            entry = gKeyCache.entries[std::size_t(i)];
            result = {};
            return true;
        }
    }
    const std::optional<QByteArrayView> asked =
        name.isEmpty() ? std::nullopt : std::optional<QByteArrayView>(QByteArrayView(name));
    if (QdvMakeCardKey(FieldText(gAdminId), FieldText(gAdminPassword), asked, entry, result) != 0) {
        return false;
    }
    if (gKeyCache.count < kKeyCacheSize) {
        ++gKeyCache.count;
    }
    gKeyCache.entries[std::size_t(gKeyCache.count - 1)] = entry;
    return true;
}

}  // namespace kav
