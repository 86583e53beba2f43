#pragma once
// One line of the DB info file: its 42 items checked in their fixed order,
// each failure with its own message, and what a line that passes holds. The
// checks are plain functions over the items; the area-name catalogue and the
// duplicate lists of the run are handed in.

#include "core/state/kav_global.h"
#include "core/text/latin_fold.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>

namespace kav::datashift {

inline constexpr int kDbInfoItemCount = 42;
// Items the converter never reads; they may hold passwords, so a refused
// line is written to the error file without them.
inline constexpr int kUnreadItemFirst = 22;
inline constexpr int kUnreadItemLast = 26;

inline constexpr int kMaxAreaNameCount = 100000;
// Bytes an extension-area file must hold for its area name to be read.
inline constexpr qint64 kExtFileMinSize = 1329;

// Names compared as the card system compares them: ASCII letters without
// regard to case, every other character exactly; the run's registered user
// names and serial numbers are kept by hash.
inline QString FoldAsciiCase(QStringView text)
{
    return FoldLatinCase(text);
}
using NameSet = LatinNameSet;

struct AreaNameEntry {
    std::int32_t id = 0;
    QString subcode;
};

// The database's standard-area names as the run sees them.
class AreaNameCatalog {
public:
    virtual ~AreaNameCatalog() = default;
    // The entry of the name (ASCII letters without regard to case).
    [[nodiscard]] virtual std::optional<AreaNameEntry> Find(QStringView name) const = 0;
    [[nodiscard]] virtual int Count() const = 0;
    // Registers a new name with its subcode and makes it findable; false with
    // the message of the step that failed.
    [[nodiscard]] virtual bool Add(const QString& name, const QString& subcode, QString& message) = 0;
};

struct DbInfoStdArea {
    bool used = false;
    QString name;
    QString subcode;
    std::int32_t areaNameId = 0;
    QString operatorId;
    QString expiry;      // yyyymmdd
    QString sharedKeys;  // nine '0'/'1'
};

struct DbInfoLogon {
    bool used = false;
    QString userName;
    QString fullName;
    QString comment;
    QString alias;
    QString expiry;
    QString extCode;
    QString domain;
    QString group;  // group text, with ";" and the extension-function text when given
    int flags = 0;  // 1, 2 and 4 from items 35 to 37
};

struct DbInfoFileArea {
    bool used = false;
    QString path;      // empty for a user area without a file
    QString areaName;  // extension areas: from the file's first 16 bytes
};

// A line that passed every check.
struct DbInfoUser {
    QString serial;  // 16 upper-case hexadecimal digits, or empty
    QString userName;
    std::array<DbInfoStdArea, kStdAreaCount> std;
    DbInfoLogon logon;
    DbInfoFileArea userArea;
    std::array<DbInfoFileArea, kExtAreaCount> ext;

    [[nodiscard]] bool HasSerial() const { return !serial.isEmpty(); }
    [[nodiscard]] bool HasAnyArea() const;
};

// What the checks of one run consult.
struct DbInfoContext {
    const NameSet& userNames;
    const NameSet& serials;
    AreaNameCatalog& areaNames;
    bool logonFormat50 = false;  // the target's logon format text is "50"
};

// Splits and checks one line; false with the reason in message. The first
// failing check ends the line.
[[nodiscard]] bool ParseDbInfoLine(QStringView line, DbInfoContext& context, DbInfoUser& user, QString& message);

// The checks of the item groups, on trimmed items, in the line's order.
[[nodiscard]] bool CheckSerialNo(const QString& item, const NameSet& serials, QString& serial, QString& message);
[[nodiscard]] bool CheckKavUserName(const QString& item, const NameSet& userNames, QString& message);
// items: the five items of the area (name, subcode, operator ID, expiry,
// shared keys); accepted: the areas of the line accepted before this one.
[[nodiscard]] bool CheckStdArea(int areaNo, const std::array<QString, 5>& items, AreaNameCatalog& areaNames,
                                const DbInfoUser& accepted, DbInfoStdArea& area, QString& message);
// items: items 27 to 37.
[[nodiscard]] bool CheckLogonArea(const std::array<QString, 11>& items, bool logonFormat50, DbInfoLogon& logon,
                                  QString& message);
[[nodiscard]] bool CheckUserAreaFile(const QString& item, DbInfoFileArea& area, QString& message);
[[nodiscard]] bool CheckExtAreaFile(int areaNo, const QString& item, DbInfoFileArea& area, QString& message);
// Exactly eight digits forming a valid date "yyyymmdd".
[[nodiscard]] bool CheckDateText(const QString& text);

}  // namespace kav::datashift
