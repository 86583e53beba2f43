#include "core/users/kav_user_cipher.h"

#include "core/db/kav_db_key.h"

#include <cstring>

namespace kav {

namespace {

template <typename Block>
bool EncipherArea(Block& block, TKavResult& result)
{
    return EncipherAreaBlock(&block, &block, int(sizeof(Block)), result) == 0;
}

}  // namespace

int EncipherUserRecords(const TKavUserRecords& plain, TKavUserRecords& stored, TKavResult& result)
{
    // Only the blocks that the writers store go through the device: the user
    // block and those of the areas the slots mark. The others are never
    // written, so enciphering them would only cost device calls.
    stored = plain;
    std::memcpy(stored.user.user_data.checkValue, DBCheckValue(), kCheckValueSize);
    if (EncipherUserBlock(&stored.user.user_data, &stored.user.user_data, kUserDataSize, result) != 0) {
        return 1;
    }
    for (int area = 0; area < kAreaCount; ++area) {
        if (plain.user.areas[area].update != 1) {
            continue;
        }
        bool ok = true;
        if (area < kStdAreaCount) {
            ok = EncipherArea(stored.std[area].std_data, result);
        } else if (area == kAreaLogon) {
            ok = EncipherArea(stored.logon.logon_data, result);
        } else if (area == kAreaUArea) {
            ok = EncipherArea(stored.uarea.uarea_data, result);
        } else {
            ok = EncipherArea(stored.ext[area - kAreaExt1].ext_data, result);
        }
        if (!ok) {
            return 1;
        }
    }
    return 0;
}

int DecipherUserRecords(TKavUserRecords& records, TKavResult& result)
{
    return DecipherRecordFields(records.user, records.std, records.logon, records.uarea, records.ext, result);
}

}  // namespace kav
