#pragma once
// The daily error log of failed issuer-password checks and password-lock
// refusals: one text line per entry in the system ANSI code page.

#include "core/result/kav_message.h"

#include <QDateTime>
#include <QString>

namespace kav {

// "yyyy/mm/dd hh:mm:ss.zzz 発行者パスワードエラー[ family:code:location ] label ユーザー名[ name ]"
[[nodiscard]] QString FormatErrorLogLine(const QDateTime& when, const QString& userName, const QString& areaLabel,
                                         const TKavResult& result);

// Appends the line (CR LF) to today's error log beside the database, making
// its folder when missing. False, writing nothing, for a result of kind 0 or
// when the folder cannot be made.
bool WriteErrorLog(const QString& userName, const QString& areaLabel, const TKavResult& result);

}  // namespace kav
