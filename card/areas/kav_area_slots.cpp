#include "card/areas/kav_area_slots.h"

#include "card/records/kav_carvo_state.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/users/kav_row_fill.h"

#include <cstring>

namespace kav {

void SetAreaPinsForOp(int area, int code)
{
    if (area < kStdAreaCount) {
        GetPinFlagsForOp(code, gStdRows[area].s_pin, gStdRows[area].h_pin);
    } else if (area == kAreaLogon) {
        GetPinFlagsForOp(code, gLogonRow.s_pin, gLogonRow.h_pin);
    } else if (area == kAreaUArea) {
        GetPinFlagsForOp(code, gUAreaRow.s_pin, gUAreaRow.h_pin);
    } else if (area < kAreaCount) {
        GetPinFlagsForOp(code, gExtRows[area - kAreaExt1].s_pin, gExtRows[area - kAreaExt1].h_pin);
    }
}

bool AnyAreaUpdated()
{
    for (const TKavAreaSlot& slot : gUserRow.areas) {
        if (slot.update == 1) {
            return true;
        }
    }
    return false;
}

bool AnyUpdatedAreaWentThrough()
{
    std::array<uint16_t, kAreaCount> updates{};
    for (int area = 0; area < kAreaCount; ++area) {
        updates[std::size_t(area)] = gUserRow.areas[area].update;
    }
    return AnyAreaWentThrough(updates);
}

QString UserAndCardLines(const QString& userName, const QString& serial)
{
    return QStringLiteral("\r\n\r\nKavユーザー名 : ") + userName + QStringLiteral("\r\nシリアル番号 : ") + serial;
}

}  // namespace kav
