#pragma once
// The converter's database: the target of a run (a new database created with
// the converter's settings, or an existing one opened and bound to the QDV),
// its area-name catalogue, and each checked line written as one item of the
// batch.

#include "datashift/conversion_run.h"
#include "datashift/db_info_line.h"

#include <QHash>
#include <array>
#include <QString>

namespace kav::datashift {

// The stored settings block of a database the converter creates; tokendesk
// reads its first 2561 bytes.
inline constexpr int kConverterSettingsSize = 2818;

// The converter's text of a database result (result 10 has its own wording).
[[nodiscard]] QString ConverterDBResultText(int result, const TKavResult& qdvResult, const QString& dbMessage);

struct NewDbOptions {
    bool winPass40 = false;     // Chk_WinPass40: logon format "40", else "50"
    bool fixedIssuerPw = true;  // Chk_FixedSPass
};

// Creates the database in the empty file at gDBPath (a NewDbFile, see
// core/db/kav_db_file.h) with the converter's version and settings
// (automatic Windows passwords, the excluded extension-area names of
// gExcludeExtRegList, a block of 2818 bytes). 0 or the result; message set.
[[nodiscard]] int CreateConverterDB(const NewDbOptions& options, QString& message);
// Opens the database at gDBPath, bound to the logged-in QDV, and reads its
// version and settings. 0 or the result; message set.
[[nodiscard]] int OpenConverterDB(QString& message);

// The database's standard-area names by hash.
class DbAreaNameCatalog : public AreaNameCatalog {
public:
    [[nodiscard]] int Load(QString& message);
    [[nodiscard]] std::optional<AreaNameEntry> Find(QStringView name) const override;
    [[nodiscard]] int Count() const override { return int(m_names.size()); }
    [[nodiscard]] bool Add(const QString& name, const QString& subcode, QString& message) override;

private:
    QHash<QString, AreaNameEntry> m_names;  // by FoldAsciiCase
};

// The open database (gDBPath) as the target of a run.
class DbConversionTarget : public ConversionTarget {
public:
    int ListUserNamesAndSerials(NameSet& userNames, NameSet& serials, QString& message) override;
    int LoadAreaNames(QString& message) override { return m_catalog.Load(message); }
    AreaNameCatalog& AreaNames() override { return m_catalog; }
    bool LogonFormat50() const override;
    int BeginBatch(QString& message) override;
    int BeginLine(QString& message) override;
    int EndLine(bool keep, QString& message) override;
    int StoreUser(const DbInfoUser& user, QString& message) override;
    bool InBatch() const override;
    int EndBatch(QString& message) override;
    int Optimize(QString& message) override;

private:
    DbAreaNameCatalog m_catalog;
    std::array<int32_t, 5> m_lineCounters{};  // gAutoNumbers when the line began
};

}  // namespace kav::datashift
