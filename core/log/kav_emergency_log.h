#pragma once
// The daily emergency log: one comma-text line (UTF-8) per generation of
// emergency logon passwords.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kav {

// The validity item: the start date for one day, else the start date, " - "
// and the last valid day, all "yyyy/mm/dd".
[[nodiscard]] QString EmergencyValidityText(const QDate& start, int days);

// The line's items joined as comma text.
[[nodiscard]] QString FormatEmergencyLogLine(const QDateTime& when, const QString& windowsUser,
                                             const QString& lastLogonUser, const QDate& start, int days,
                                             const QString& logonUser, const QString& computer);

// What is shown when the line cannot be written (a full disk): the codes of
// the run were made and shown, but their handing out is on record nowhere.
inline const QString kEmergencyLogWriteFailed =
    QStringLiteral("緊急ログファイルの書き込みに失敗しました。\r\n\r\n"
                   "作成したログオン緊急パスワードの発行は記録されていません。");

// Appends the line of this generation beside the database. When the folder
// cannot be made, says so once ("ログフォルダを作成できません。") and writes
// nothing; when the line cannot be written, says kEmergencyLogWriteFailed.
// False when nothing was written.
bool WriteEmergencyLog(const QString& logonUser, const QString& computer, int days, const QDate& start);

}  // namespace kav
