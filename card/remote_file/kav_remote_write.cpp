#include "card/remote_file/kav_remote_write.h"

#include "card/areas/kav_area_commands.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_card_records.h"
#include "card/remote_file/kav_remote_file.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/kav_clock.h"
#include "core/users/kav_user_records.h"

namespace kav {

QString gRemoteFilePath;

void MarkLogonUpdate(uint16_t& updateWord, uint16_t& statusWord, int32_t areaId)
{
    if (areaId != 0) {
        updateWord = 1;
        statusWord = kSlotUpdate;
    }
}

namespace {

bool WriteRemoteFile(bool format50, QString& message)
{
    RemoteUser user;
    user.format50 = format50;
    user.kavUserName = FieldText(gUserRow.kav_username);
    user.serial = FieldText(gUserRow.serialno);
    for (int i = 0; i < kAreaCount; ++i) {
        user.updateWords[std::size_t(i)] = gUserRow.areas[i].update;
    }
    user.fingerprint = uint16_t(gUserRow.user_data.fingerprint);
    user.fingerprintChanged = user.fingerprint != gFingerprintAtStart;
    user.versionMajor = gDBVersion.major;
    user.versionMinor = gDBVersion.minor;
    user.versionRelease = gDBVersion.release;
    user.startupKey = QByteArray(gStartupKeyId, kKeyBytes);

    const RemoteParams params{FieldText(gRemoteKey), FieldText(gRemotePassword), FieldText(gRemoteStartDate),
                              FieldText(gRemoteDays)};
    // Named with the day its user's row is stamped with: the status check and
    // the settling of a killed run find the file by that day, also when
    // midnight passed between the stamp and this write.
    const QDate rowDay = SystemTimeToDateTime(gUserRow.data_date).date();
    const RemoteTarget target{gDataFolder, gRemoteCopyDated, rowDay.isValid() ? rowDay : CurrentDate()};
    QString path;
    if (!WriteRemoteUpdateFile(user, gLogonForcedChange, params, target, path, message)) {
        return false;
    }
    gRemoteFilePath = path;
    if (gLogonForcedChange) {
        // The database keeps the change date that the file carries.
        TKavAreaSlot& logon = gUserRow.areas[AreaLogon];
        MarkLogonUpdate(logon.update, logon.status, logon.auto_);
    }
    return true;
}

}  // namespace

bool WriteRemoteFile40(QString& message)
{
    return WriteRemoteFile(false, message);
}

bool WriteRemoteFile50(QString& message)
{
    return WriteRemoteFile(true, message);
}

}  // namespace kav
