#pragma once
// Databases of generated users for the benchmarks, written by the import of
// a user file: each user has two standard areas over a few hundred area names
// and a logon area. Needs the simulated QDV of bench_support.h.

#include "bulk/import_run.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "core/users/kav_area_catalogue.h"

#include <QDate>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace kav::bench {

inline constexpr int kBenchAreaNames = 300;

// Line n of an import file.
inline QByteArray ImportLine(int n)
{
    QStringList items(46);
    items[0] = QStringLiteral("user%1").arg(n, 6, 10, QLatin1Char('0'));
    items[1] = QStringLiteral("AREA%1").arg(n % kBenchAreaNames);
    items[3] = QStringLiteral("OP%1").arg(n % 1000);
    items[4] = QStringLiteral("20301231");
    items[5] = QStringLiteral("101010101");
    items[6] = QStringLiteral("1");
    items[7] = QStringLiteral("AREA%1").arg((n + 1) % kBenchAreaNames);
    items[9] = QStringLiteral("OP");
    items[10] = QStringLiteral("20311231");
    items[11] = QStringLiteral("000000001");
    items[12] = QStringLiteral("0");
    items[25] = items[0];
    items[26] = QStringLiteral("山田 太郎");
    items[27] = QStringLiteral("comment");
    items[29] = QStringLiteral("20301231");
    items[31] = QStringLiteral("DOMAIN");
    items[32] = QStringLiteral("group");
    items[33] = QStringLiteral(";10101");
    items[34] = QStringLiteral("1");
    items[35] = QStringLiteral("0");
    items[36] = QStringLiteral("0");
    items[37] = QStringLiteral("0");
    items[39] = QStringLiteral("0");
    items[45] = QStringLiteral("remark %1").arg(n);
    return *EncodeCodePage(JoinCsvItems(items), kCodePageAnsi) + "\r\n";
}

// Opens the database at path as gDBPath, with its area names.
inline bool OpenBenchDatabase(const QString& path)
{
    gDBPath = path;
    TKavResult result;
    QString message;
    if (OpenDB(result, gDBVersion, message) != 0 || !LoadAreaNameList(message)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(message));
        return false;
    }
    return true;
}

// Creates the database at path and opens it as gDBPath.
inline bool NewBenchDatabase(const QString& path)
{
    gDBPath = path;
    TKavResult result;
    TKavVersionRow version;
    version.major = 1;
    version.release = 1;
    std::strcpy(version.version_data.logonFormat, "50");
    QString message;
    if (CreateNewDB(result, version, message) != 0) {
        std::fprintf(stderr, "database: %s\n", qPrintable(message));
        return false;
    }
    return OpenBenchDatabase(path);
}

// Writes an import file of `lines` users into folder; its path, empty when
// it cannot be written.
inline QString WriteImportFile(const QString& folder, int lines)
{
    const QString input = folder + QStringLiteral("/lines%1.csv").arg(lines);
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    for (int n = 0; n < lines; ++n) {
        file.write(ImportLine(n));
    }
    return input;
}

// Imports the file into the open database; false unless every line is stored.
inline bool ImportBenchUsers(const QString& input, int lines)
{
    ImportProgress progress;
    const ImportOutcome outcome = ImportUserFile(206, input, QDate(2026, 1, 1), progress);
    if (!outcome.ok || outcome.stored != lines) {
        std::fprintf(stderr, "import of %d lines stored %d\n", lines, outcome.stored);
        return false;
    }
    return true;
}

}  // namespace kav::bench
