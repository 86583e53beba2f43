#pragma once
// The shared keys of the standard areas, made once per key name by the QDV
// and kept for the whole run of the program (up to ten names).

#include <QByteArrayView>
#include <array>
#include <cstdint>

#include "card/records/kav_card_records.h"
#include "core/result/kav_message.h"

namespace kav {

inline constexpr int kKeyCacheSize = 10;

struct TKavKeyCache {
    std::array<TKavKeyEntry, kKeyCacheSize> entries{};
    int16_t count = 0;
};
extern TKavKeyCache gKeyCache;

// The shared keys under the key name (the area name's subcode, code page 932;
// empty: the QDV's default name), from the cache or made by the QDV with the
// start-up B administrator. False with the QDV failure in `result`. When ten
// names are cached, a new one takes the tenth place.
[[nodiscard]] bool GetCachedAreaKey(QByteArrayView keyName, TKavKeyEntry& entry, TKavResult& result);

}  // namespace kav
