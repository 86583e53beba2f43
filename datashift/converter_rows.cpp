/*
 * Turns one checked line into the set of records a user is stored as, without touching the
 * database. Each used area fills two places that must agree: its slot in the user row, marked
 * through UseArea, and its own area row. Unused areas stay zeroed from the initial clearing. The
 * caller enciphers the records and writes them in the returned issue state.
 */
#include "datashift/converter_rows.h"

#include "core/state/named_codes.h"

#include <QDateTime>
#include <cstring>

namespace kav::datashift {

namespace {

// Expiry for the user area and the extension areas; the standard and logon areas take theirs from
// the line.
constexpr char kNoExpiry[] = "20991231";

// The slot of a used area and the PIN flags of its row: with a serial number
// the area is issued to the card (state 4, flags 2), else only inserted.
template <typename Row>
void UseArea(TKavUserRow& user, int area, Row& row, bool withCard, const QString& qdvNo)
{
    user.areas[area].update = 1;
    user.areas[area].status = withCard ? 4 : 1;
    SetQdvNo(row.qdv_no, qdvNo);
    row.s_pin = withCard ? 2 : 0;
    row.h_pin = row.s_pin;
}

}  // namespace

int FillConverterRows(const DbInfoUser& line, const QString& qdvNo, bool forcedChange, TKavUserRecords& records)
{
    // Clears whatever the caller left in the records, since the loops below skip unused areas
    // without touching their rows.
    records = TKavUserRecords{};
    TKavUserRow& user = records.user;
    const bool withCard = line.HasSerial();

    SetAnsiField(user.kav_username, line.userName);
    SetAnsiField(user.user_data.kav_username, line.userName);
    SetAnsiField(user.serialno, line.serial);
    SetAnsiField(user.user_data.serialno, line.serial);
    user.data_status = 0;
    // Provisional: a serial number alone is not enough, and the end of the function takes this
    // back when the line uses no area.
    user.key_status = withCard ? key_state::kIssued : key_state::kNone;
    user.data_date = SystemTimeNow();
    // The card date is set when a card is written; a converted user has none yet.
    user.key_date = TKavSystemTime{};

    for (int n = 0; n < kStdAreaCount; ++n) {
        const DbInfoStdArea& area = line.std[size_t(n)];
        if (!area.used)
            continue;
        TKavStdRow& row = records.std[n];
        UseArea(user, n, row, withCard, qdvNo);
        // Area numbers are stored from 1 while slots count from 0, so slot 0 becomes area 1.
        row.area_no = int16_t(n + 1);
        row.areaname_auto = area.areaNameId;
        SetAnsiField(row.operator_id, area.operatorId);
        SetAnsiField(row.invalid_date, area.expiry);
        const QByteArray keys = area.sharedKeys.toLatin1();  // nine "0"/"1", checked
        // Copies the full size of the field whatever the length of the text, so the line check
        // must have ensured one character for each key.
        std::memcpy(row.std_data.sharedKeys, keys.constData(), sizeof row.std_data.sharedKeys);
        row.std_data.personalKeys = 1;
        // The name row repeats the id stored in the area row, which ties the two together.
        TKavAreaNameRow& name = records.names[n];
        name.areaname_auto = area.areaNameId;
        SetAnsiField(name.areaname, area.name);
        SetAnsiField(name.subcode, area.subcode);
    }

    if (line.logon.used) {
        const DbInfoLogon& logon = line.logon;
        TKavLogonRow& row = records.logon;
        UseArea(user, kAreaLogon, row, withCard, qdvNo);
        SetAnsiField(row.username, logon.userName);
        SetAnsiField(row.fullname, logon.fullName);
        SetAnsiField(row.comment, logon.comment);
        SetAnsiField(row.alias, logon.alias);
        SetAnsiField(row.invalid_date, logon.expiry);
        SetAnsiField(row.extcode, logon.extCode);
        SetAnsiField(row.domain, logon.domain);
        SetAnsiField(row.group, logon.group);
        row.function = logon.flags;
        // Windows passwords of converted users are generated automatically.
        row.logon_data.windowsPasswordAuto = 1;
        row.logon_data.ownerPwForce = forcedChange ? 2 : 0;
    }

    if (line.userArea.used) {
        TKavUAreaRow& row = records.uarea;
        UseArea(user, kAreaUArea, row, withCard, qdvNo);
        SetAnsiField(row.invalid_date, kNoExpiry);
        (void)SetWideField(row.uarea_data.accountFile, line.userArea.path);
    }

    for (int n = 0; n < kExtAreaCount; ++n) {
        const DbInfoFileArea& area = line.ext[size_t(n)];
        if (!area.used)
            continue;
        TKavExtRow& row = records.ext[n];
        // Extension areas share the slot array with the others, starting at kAreaExt1: n = 2 uses
        // slot kAreaExt1 + 2, but row 2 of records.ext.
        UseArea(user, kAreaExt1 + n, row, withCard, qdvNo);
        SetAnsiField(row.invalid_date, kNoExpiry);
        (void)SetWideField(row.filename, area.path);
        SetAnsiField(row.areaname, area.areaName);
    }

    // Both conditions are needed: a serial number without areas, or areas without a serial number,
    // ends as never issued, with key_status set to match the returned state.
    if (withCard && line.HasAnyArea())
        return issue_state::kIssued;
    user.key_status = key_state::kNone;
    return issue_state::kNone;
}

}  // namespace kav::datashift
