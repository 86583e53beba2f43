#pragma once
// Emergency logon codes: for each day of a run, the emergency code (from the
// date, the start-up key and the computer name) and, for a known logon user,
// the emergency password; with several days also the emergency code list, a
// CSV file in "Emg Files" inside the database folder.

#include <QDate>
#include <QString>
#include <QStringList>

namespace kav {

struct EmergencyRequest {
    QString logonUser;     // trimmed; empty when no logon user is known
    QString extCode;       // trimmed PW extension code (checked only)
    QString computerName;  // as typed (the log takes it so; the codes take it trimmed)
    QDate firstDate;
    int days = 1;
    bool multiDate = false;  // EmgPasswordMultiDate: write the code list
    bool computerNameRequired = false;
    QString winPassword;  // the selected row's Windows password
    bool winPassAuto = false;
    bool format50 = false;
};

struct EmergencyOutcome {
    QString firstCode;      // the code of the first day
    QString firstPassword;  // its password, empty without a logon user
    QString listPath;       // the code list written (multi-day runs)
    int generated = 0;      // days made before the end of the run
    QString error;          // why the run ended early
    bool focusComputerName = false;
};

// The number of days of the days field: a text that is not a number, or a
// number below 1, gives 1.
[[nodiscard]] int EmergencyDaysFromText(const QString& text);

// "Emg Files" inside the database folder.
[[nodiscard]] QString EmergencyListFolder(const QString& dataFolder);
// "<logon user>-<yyyymmdd>-<days>.csv", or "<yyyymmdd>-<days>.csv" without a logon user.
[[nodiscard]] QString EmergencyListName(const QString& logonUser, const QDate& firstDate, int days);
// One line of the list: date as yyyymmdd, code, password (CR LF not included).
[[nodiscard]] QString EmergencyListLine(const QDate& date, const QString& code, const QString& password);

// The checks before a run; false with the message (and whether the computer
// name field takes the focus).
[[nodiscard]] bool CheckEmergencyRequest(const EmergencyRequest& request, EmergencyOutcome& outcome);

// Runs the generation (after the checks). The days made before a failure
// are still written to the list, owner-only, and recorded in the emergency
// log; the failure is reported in outcome.error. True when every day was made.
[[nodiscard]] bool GenerateEmergencyCodes(const EmergencyRequest& request, EmergencyOutcome& outcome);

// The completion question of a multi-day run.
[[nodiscard]] QString EmergencyListDoneText(const QString& path);

}  // namespace kav
