#pragma once
// The item checks of the user lines that come from CSV files: the import line
// (command 206), the merge line (208) and the lines of the remote CSV list
// (210, 307). Each check takes the items of one group as read (untrimmed; it
// trims them itself, except the Windows password), stops at the first failing
// rule with its message, and fills the current user's rows (kav_global_rows.h)
// through the row fillers: each used area gets the task "issue" (301) in
// gAreaTaskCodes, its slot from GetAreaUpdateStatus and its row from the
// area's filler. CommandCode must hold the context's code while they run.
//
// Use for one line:
//     BeginImportLine(context);
//     SetImportUserBase(context, name, err) && SetImportStd(context, 1, items, err) && ...
// then write the user (WriteCurrentUser) and, when stored, AcceptImportUser.
// Inside a batch, hold the line as one batch item (BeginBatchItem before the
// checks, EndBatchItem after the write): an area name a line adds belongs to
// it and goes with it, in the database and here, when the line is rolled back.
// The context must then outlive the batch.

#include "core/text/latin_fold.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace kav {

inline constexpr int kImportStdItemCount = 6;     // name, subcode, operator ID, expiry, shared keys, personal key
inline constexpr int kImportLogonItemCount = 15;  // user name .. owner-password forced change
inline constexpr int kMaxImportAreaNames = 100000;

// What the checks of one file (or one pass over a list) consult and keep.
struct ImportContext {
    int16_t code = 206;          // 206 import, 208 merge, 210 / 307 remote CSV list
    QDate today;                 // 206 refuses expiry dates before it
    bool logonFormat50 = false;  // the database's logon format is "50"
    QString baseFolder;          // relative file paths of the user and extension areas resolve against it
    LatinNameSet userNames;      // registered and accepted user names (206, 208)
    LatinNameSet serials;        // registered and accepted serial numbers (208)
    LatinNameSet subcodes;       // non-empty subcodes of the area-name catalogue
    std::array<QString, 4> lineStdNames;  // standard-area names the current line took so far
};

// A context for a file at csvPath: today's date, the open database's logon
// format, the subcodes of the area-name catalogue in memory. The name and
// serial sets are left for the caller to fill.
[[nodiscard]] ImportContext MakeImportContext(int16_t code, const QString& csvPath);

// Starts a line: the current rows cleared, every area task 300, no area names
// taken, the Windows-password and forced-change flags cleared (except
// gWinPassNoUpdate, which the remote CSV list sets itself).
void BeginImportLine(ImportContext& context);

// The Kav user name: 1 to 20 units; under 206 and 208 also code page 932 and
// not registered; none of \ / : , ; * ? " < > |. Ends by filling the user row
// for CommandCode (SetUserRowForOp) with the name and no serial number.
[[nodiscard]] bool SetImportUserBase(ImportContext& context, const QString& userName, QString& sErr);

// The merge line's serial number: code page 932, 16 bytes, under 208 not
// registered; copied into both serial fields of the user row.
[[nodiscard]] bool SetImportSerial(ImportContext& context, const QString& serial, QString& sErr);

// Standard area areaNo (1..4) from its six items. An empty name leaves the
// area unused. A name not in the catalogue is added to the database (inside
// the running batch without committing it) and to the catalogue in memory.
[[nodiscard]] bool SetImportStd(ImportContext& context, int areaNo, const QStringList& items, QString& sErr);

// The logon area from its fifteen items (import items 25 to 39). An empty
// user name leaves the area unused and the other items unread. The Windows
// password is not trimmed; a missing one is refused when the generation is
// "1", except under 210 / 307 while gWinPassNoUpdate keeps the stored one.
[[nodiscard]] bool SetImportLogon(ImportContext& context, const QStringList& items, QString& sErr);

// The user area: empty or "0" unused, "1" used without account file, else the
// account file's path.
[[nodiscard]] bool SetImportUArea(ImportContext& context, const QString& item, QString& sErr);

// Extension area areaNo (1..3): empty unused, else the file's path.
[[nodiscard]] bool SetImportExt(ImportContext& context, int areaNo, const QString& item, QString& sErr);

// The fingerprint-sensor flag (empty is 0) and the remark (at most 128
// units) into the user row.
[[nodiscard]] bool SetImportFingerprint(ImportContext& context, const QString& item, QString& sErr);
[[nodiscard]] bool SetImportRemark(ImportContext& context, const QString& item, QString& sErr);

// After a line was stored: its name and serial number count as registered for
// the lines after it.
void AcceptImportUser(ImportContext& context);

// A relative path taken against the base folder; an absolute one unchanged.
[[nodiscard]] QString ResolveImportPath(const QString& baseFolder, const QString& path);

// The length of a field's text in units: its code-page-932 bytes, or, for a
// text outside the code page, its display width (full width counts 2).
[[nodiscard]] int FieldUnits(const QString& text);

// Exactly eight digits that read as a valid date yyyymmdd.
[[nodiscard]] bool IsYmdDateText(const QString& text, QDate* date = nullptr);

}  // namespace kav
