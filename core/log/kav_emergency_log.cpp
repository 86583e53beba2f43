/*
 * Composes one comma-text line for a generation of emergency passwords and appends it to a daily
 * file below gDataFolder. The last logon user comes from the registry, the Windows user from the
 * platform layer and the rest from the caller. Both ways of failing show an error box and return
 * false.
 */
#include "core/log/kav_emergency_log.h"

#include "core/state/kav_global.h"
#include "core/log/kav_log_items.h"
#include "core/log/kav_log_paths.h"
#include "core/log/kav_log_text.h"
#include "core/result/kav_message_box.h"
#include "platform/host_info.h"
#include "platform/registry.h"
#include "core/state/kav_clock.h"

#include <QDir>

namespace kav {

namespace {

// The Doorwise user who logged on last; empty when the key or value is missing.
QString LastLogonUser()
{
    platform::Registry registry;
    platform::RegistryKey key;
    if (!registry.OpenKey(QStringLiteral("SOFTWARE\\Tavrenne\\Kav Doorwise\\CredentialProvider\\LastLoggedOnUser"),
                          RegReadAccess(), &key)) {
        return QString();
    }
    return key.ReadString(QStringLiteral("KAVID")).value_or(QString());
}

}  // namespace

QString EmergencyValidityText(const QDate& start, int days)
{
    const QString format = QStringLiteral("yyyy/MM/dd");
    // Zero and negative counts are treated like one day, so the text never shows an end before the
    // start.
    if (days <= 1) {
        return start.toString(format);
    }
    // The start day counts as the first day: 3 days from 2024/03/30 add 2 and give "2024/03/30 -
    // 2024/04/01".
    return start.toString(format) + QStringLiteral(" - ") + start.addDays(days - 1).toString(format);
}

QString FormatEmergencyLogLine(const QDateTime& when, const QString& windowsUser, const QString& lastLogonUser,
                               const QDate& start, int days, const QString& logonUser, const QString& computer)
{
    return JoinLogItems({when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), windowsUser.left(20), lastLogonUser,
                         EmergencyValidityText(start, days), logonUser, computer});
}

bool WriteEmergencyLog(const QString& logonUser, const QString& computer, int days, const QDate& start)
{
    // One clock reading serves the line's time and the file's date, so a run across midnight
    // cannot put a line into the other day's file.
    const QDateTime now = CurrentDateTime();
    const QString line =
        FormatEmergencyLogLine(now, platform::CurrentUserName(), LastLogonUser(), start, days, logonUser, computer);
    const QString folder = EmergencyLogFolder(gDataFolder);
    // mkdir makes a single level, so a missing parent folder ends in the error box too.
    if (!QDir(folder).exists() && !QDir().mkdir(folder)) {
        ShowError(QString::fromLatin1(kKeydeskTitle), QStringLiteral("ログフォルダを作成できません。"));
        return false;
    }
    if (!AppendToFile(EmergencyLogPath(gDataFolder, now.date()), line.toUtf8() + "\r\n")) {
        // The codes are made and may already be read off the screen.
        ShowError(QString::fromLatin1(kKeydeskTitle), kEmergencyLogWriteFailed);
        return false;
    }
    return true;
}

}  // namespace kav
