#pragma once
// Opening or creating the issue database with its side folders and its
// daily history log. Either the database ends up fully open, or nothing of
// it stays open: a failure after the file was opened closes it again.

#include "app/dialog_rules.h"

#include <QDate>
#include <QString>
#include <array>
#include <functional>

namespace kav {

struct OpenDatabaseOutcome {
    bool ok = false;
    QString path;           // the path opened (with its extension)
    QString error;          // message to show; may be empty on failure
    bool otherQdv = false;  // the database belongs to another QDV
};

// Opens gDBPath's database (creating it when the file does not exist; then
// askInitialChoices is asked once), derives the fixed issuer password,
// records the path and opens today's history log.
[[nodiscard]] OpenDatabaseOutcome OpenIssueDatabaseFiles(const QString& path,
                                                         const std::function<InitialChoices()>& askInitialChoices,
                                                         const QDate& today);

// Closes the history log and forgets the open database.
void CloseIssueDatabase();

// The 15 column flags of the open database's settings (1 shown).
[[nodiscard]] std::array<bool, 15> DatabaseColumnFlags();
// Stores the column flags and writes the settings; a failure gives its message.
[[nodiscard]] bool StoreDatabaseColumnFlags(const std::array<bool, 15>& shown, QString& error);

// The two creation choices of the open database as stored texts.
[[nodiscard]] VersionFlagTexts OpenDatabaseVersionTexts();

// The forced owner-password change values of the open database's settings.
[[nodiscard]] PwForceValues DatabasePwForce();
void SetDatabasePwForce(const PwForceValues& values);

// Loads the database's area names; a failure gives its message and closes
// the database.
[[nodiscard]] bool LoadDatabaseAreaNames(QString& error, bool& otherQdv);

}  // namespace kav
