#pragma once
// Folders and file names of the three logs kept beside the open database.

#include <QDate>
#include <QString>

namespace kav {

// "<data folder>/Log Files <database name without extension>"
[[nodiscard]] QString HistoryLogFolder(const QString& dataFolder, const QString& dbPath);
// "<history folder>/<yyyymmdd>-TOKENDESK.log"
[[nodiscard]] QString HistoryLogPath(const QString& dataFolder, const QString& dbPath, const QDate& openDate);
// "<data folder>/Log Files Error"
[[nodiscard]] QString ErrorLogFolder(const QString& dataFolder);
// "<error folder>/<yyyymmdd>-TOKENDESK_Error.log"
[[nodiscard]] QString ErrorLogPath(const QString& dataFolder, const QDate& day);
// "<data folder>/Emg Log Files"
[[nodiscard]] QString EmergencyLogFolder(const QString& dataFolder);
// "<emergency folder>/<yyyymmdd>-TOKENDESK_Emg.log"
[[nodiscard]] QString EmergencyLogPath(const QString& dataFolder, const QDate& day);

}  // namespace kav
