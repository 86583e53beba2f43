#pragma once
// The lines of the CSV list for remote update files (command 210): each line
// is checked with the import's item checks (bulk/import_items.h), then against
// the stored user, and in the creation pass turned into the current rows and
// area tasks from which the card driver writes the user's remote update file.
//
// Line layout: 51 items separated by commas only, "|" quoting. Items 0-46
// are those of the merge line (serial number, user name, the four standard
// areas, logon area, user area, extension areas 1-3, fingerprint flag,
// remark); items 47-50 are read in update mode only: keep ("0") or update
// ("1") the stored Windows password and the data of extension areas 1-3.

#include "bulk/import_items.h"
#include "core/state/kav_records.h"

#include <QSet>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

namespace kav {

inline constexpr int kRovexLineItemCount = 51;

enum class RovexMode { Issue = 1, Update = 2 };

// The kinds of a listed line.
namespace rovex_kind {
inline const QString kIssue = QStringLiteral("発行");
inline const QString kUpdate = QStringLiteral("更新");
inline const QString kCsvError = QStringLiteral("CSVエラー");
inline const QString kDbError = QStringLiteral("DBエラー");
}  // namespace rovex_kind

// What one pass over the file (listing or creation) consults and keeps.
struct RovexPass {
    RovexMode mode = RovexMode::Issue;
    bool creating = false;           // the pass writes the files
    bool onlyOwnerPassword = false;  // update mode: only the owner password changes
    ImportContext context;           // command 210
    QSet<QString> names;             // user names accepted so far (exact comparison)
    int issuable = 0;
    int updatable = 0;
    // The moment of the pass: the date of every row it writes, and so the
    // day in the names of their files, however long the pass runs.
    TKavSystemTime now{};

    // Set per line.
    bool keepStoredAreas = false;
    std::array<bool, kExtAreaCount> keepExtData{};
    int16_t newKeyStatus = 0;
    uint16_t newAreaState = 0;
    int16_t issuerPinFlag = 0;
};

// A pass over the file at csvPath (relative area files resolve against its
// folder), its moment now.
[[nodiscard]] RovexPass MakeRovexPass(RovexMode mode, bool creating, bool onlyOwnerPassword, const QString& csvPath);

// Splits and checks one line into the current rows. userName: the line's user
// name (item 1, trimmed) once the line has two items. False with the message
// of the first failing check.
[[nodiscard]] bool ParseRovexLine(RovexPass& pass, QStringView line, QString& userName, QString& message);

// Checks the parsed line against the stored user (read in every issue state)
// and sets the line's kind; in the creation pass the current rows then become
// those of the remote update and the area tasks are set. False with the kind
// ("CSVエラー" or "DBエラー") and the message.
[[nodiscard]] bool CheckRovexUser(RovexPass& pass, const QString& userName, QString& kind, QString& message);

// The message of an area against its stored state ("" when it passes); may
// set pass.keepStoredAreas. area 0..8.
[[nodiscard]] QString CheckAreaIssued(RovexPass& pass, int area, bool given, uint16_t storedState);

// The area tasks of the current rows (300, 301, 302 or 305 per area).
void SetRovexAreaOperation(const RovexPass& pass);

// What the execute button checks before a run, in order.
struct RovexInput {
    QDate start;
    QString days;
    QString issuer, issuerConfirm, owner, ownerConfirm;
    QDate today;
};
struct RovexInputCheck {
    bool ok = true;
    QString message;
    QString focus;  // object name of the control to focus, empty: unchanged
    char issuer[17] = {};
    char owner[17] = {};
};
[[nodiscard]] RovexInputCheck CheckRovexInput(const RovexInput& in);

}  // namespace kav
