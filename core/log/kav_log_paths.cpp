/*
 * Composes folder and file paths for the history, error and emergency logs from the data folder,
 * the day and, for the history, the database name; nothing is created on disk here.
 */
#include "core/log/kav_log_paths.h"

#include <QFileInfo>

namespace kav {

namespace {

QString Join(const QString& folder, const QString& name)
{
    // An empty folder gives the bare name, not a path from the root, and a trailing slash is not
    // doubled.
    if (folder.isEmpty() || folder.endsWith(u'/')) {
        return folder + name;
    }
    return folder + u'/' + name;
}

QString DayName(const QDate& day, const char* suffix)
{
    return day.toString(QStringLiteral("yyyyMMdd")) + QString::fromUtf8(suffix);
}

}  // namespace

QString HistoryLogFolder(const QString& dataFolder, const QString& dbPath)
{
    // completeBaseName cuts only the last extension, so "a.b.mdb" gives "Log Files a.b".
    return Join(dataFolder, QStringLiteral("Log Files ") + QFileInfo(dbPath).completeBaseName());
}

QString HistoryLogPath(const QString& dataFolder, const QString& dbPath, const QDate& openDate)
{
    return Join(HistoryLogFolder(dataFolder, dbPath), DayName(openDate, "-TOKENDESK.log"));
}

QString ErrorLogFolder(const QString& dataFolder)
{
    return Join(dataFolder, QStringLiteral("Log Files Error"));
}

QString ErrorLogPath(const QString& dataFolder, const QDate& day)
{
    return Join(ErrorLogFolder(dataFolder), DayName(day, "-TOKENDESK_Error.log"));
}

QString EmergencyLogFolder(const QString& dataFolder)
{
    return Join(dataFolder, QStringLiteral("Emg Log Files"));
}

QString EmergencyLogPath(const QString& dataFolder, const QDate& day)
{
    return Join(EmergencyLogFolder(dataFolder), DayName(day, "-TOKENDESK_Emg.log"));
}

}  // namespace kav
