/*
 * Formats a failed check as one text line and appends it to the error log of the day. Failures are
 * reported only through the return value, with no message box, and the time in the line and the
 * date in the file name come from the same clock reading.
 */
#include "core/log/kav_error_log.h"

#include "core/state/kav_global.h"
#include "core/log/kav_history_log.h"
#include "core/log/kav_log_paths.h"
#include "core/log/kav_log_text.h"
#include "core/state/kav_clock.h"

#include <QDir>
#include <QFile>

namespace kav {

QString FormatErrorLogLine(const QDateTime& when, const QString& userName, const QString& areaLabel,
                           const TKavResult& result)
{
    return when.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss.zzz")) + QStringLiteral(" 発行者パスワードエラー[ ") +
           KindFamily(result.Kind) + u':' + Hex4(result.Code) + u':' + Hex4(result.Location) + QStringLiteral(" ] ") +
           areaLabel + QStringLiteral(" ユーザー名[ ") + userName + QStringLiteral(" ]");
}

bool WriteErrorLog(const QString& userName, const QString& areaLabel, const TKavResult& result)
{
    // Tested before the folder is made, so a result without an error leaves nothing on disk.
    if (result.Kind == kKindNone) {
        return false;
    }
    const QDateTime now = CurrentDateTime();
    const QString folder = ErrorLogFolder(gDataFolder);
    if (!QDir(folder).exists() && !QDir().mkdir(folder)) {
        return false;
    }
    const QByteArray line = AnsiTextWithReplacement(FormatErrorLogLine(now, userName, areaLabel, result)) + "\r\n";
    return AppendToFile(ErrorLogPath(gDataFolder, now.date()), line);
}

}  // namespace kav
