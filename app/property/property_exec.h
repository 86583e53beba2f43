#pragma once
// The execution of the property dialog after its input checks: the controls'
// values go into the current user's rows, then the database only (201, 202,
// 205, 310) or the card driver first, on the card in the reader or into a
// remote update file (300, 303, 311), the fingerprint-card step and the
// database write.

#include "app/property/property_checks.h"
#include "core/state/kav_global.h"
#include "core/users/kav_user_records.h"

#include <QDate>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace kav {

struct PropertyStdData {
    QString name;  // the name combo's text
    QString operatorId;
    QDate date;
    bool personalKey = false;
    std::array<bool, 9> sharedKeys{};
};

struct PropertyLogonData {
    QString userName, alias, domain, group, groupFunc, fullName, comment, extCode;
    QString windowsPassword;  // the hidden text
    QDate date;
    int pwForce = 0;  // 0 no change, 1 change, 2 at the next logon
    bool winPassAuto = false;
    bool winPassNoUpdate = false;
    bool lock = false, logoff = false, removable = false;
};

// What the controls hold when the execute button is pressed.
struct PropertyData {
    QString userNameField;  // Ed_KavUserName
    QString serialField;    // Ed_Serial
    QString issuerField;    // Ed_PassS1
    QString remark;
    bool fingerprint = false;
    std::array<PropertyStdData, 4> std;
    PropertyLogonData logon;
    QString uareaPath;
    std::array<QString, 3> extPaths;
    std::array<bool, 3> extNotUpdate{};
};

// What the run asks of its dialog.
struct PropertyHooks {
    // The remote parameters dialog with the remote id (in and out); false
    // with a message (possibly empty) when it was cancelled.
    std::function<bool(char (&remoteId)[17], QString& message)> startRemote;
    // true: the dialog is disabled and the wait form shows "処理中です...";
    // false: the wait form closes and the dialog is enabled again.
    std::function<void(bool)> cardWork;
    // Writes that go with the user's row in its transaction (a read-back's
    // deletion of the row it replaces); none when empty.
    std::function<int(QString& message)> writeAlongside;
};

// A card run whose register write failed once the card was written: the
// rows the run was to write, kept for the register write alone.
struct UnrecordedRun {
    TKavUserRecords rows;
    bool aborted = false;
    bool fingerprintFailed = false;
};

struct PropertyRun {
    bool stoppedEarly = true;  // a check, a conversion, the card or the database refused
    bool aborted = false;      // the driver (or clearing the card) stopped at an area
    bool fingerprintFailed = false;
    QString message;  // shown by the dialog; the user row was restored
    // Set when the card got what the register could not record: the next
    // execute only records it (RecordUnrecordedRun); the card is not run again.
    std::optional<UnrecordedRun> unrecorded;
    // After the register write: whether it records each area as on the card.
    std::optional<std::array<bool, kAreaCount>> onCard;
};

// Moves the controls into the current rows (and, in remote mode, asks for
// the remote parameters). False with a message, or without one when the
// administrator cancelled the deletion of every issued area.
[[nodiscard]] bool CollectPropertyData(const PropertyData& data, char (&serial)[17], QString& message,
                                       const PropertyHooks& hooks);

// Everything after the input checks. firstIssue: the card is issued for the
// first time (the fingerprint step writes its first record).
[[nodiscard]] PropertyRun RunPropertyCommand(const PropertyData& data, const CheckedPasswords& passwords,
                                             bool firstIssue, const PropertyHooks& hooks);

// Writes the rows of a run that the register missed, without any card call;
// on a new failure the run is unrecorded again.
[[nodiscard]] PropertyRun RecordUnrecordedRun(const UnrecordedRun& unrecorded);

// The fingerprint-card step after a local card run: 0 or the failing
// routine's 1 with its message. Runs only when an area ran and succeeded,
// the fingerprint use changed, or under 311.
[[nodiscard]] int FingerprintCardStep(const CheckedPasswords& passwords, bool firstIssue, bool cardWasEmpty,
                                      QString& message);

// The passwords of the last execution, kept for the program run: the next
// showing of the dialog prefills its password fields from them.
[[nodiscard]] CheckedPasswords& LastPasswords();

// Before an execute that follows another in the same showing: after a
// successful 201 or 205 the rows start afresh as for a new user; after a
// failed run the user is read again, so that nothing of the failed run (ids,
// check value, slots) is used twice; a read-back (310) keeps the card's rows
// as read, which the failed run put back. False with the message of the read.
[[nodiscard]] bool ResetRowsForRepeat(bool lastSucceeded, bool lastFailed, QString& message);

// Whether the run is a first issue of the card.
[[nodiscard]] bool IsFirstIssue();

}  // namespace kav
