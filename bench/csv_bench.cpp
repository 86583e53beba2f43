// Imports generated user files into new databases and exports the users of
// the largest one as merge lines, with the simulated QDV; prints lines per
// second and the peak memory of each step. Each import line has two standard
// areas over a few hundred area names and a logon area.
//
//   csv_bench [lines ...]      (default: 10000 100000; the export uses the last)

#include "app/export_csv.h"
#include "app/import_run.h"
#include "bench/bench_support.h"
#include "core/binding/kav_lib.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_area_catalogue.h"
#include "devices/kav_sim_control.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kav;

namespace {

constexpr int kAreaNames = 300;

QByteArray Line(int n)
{
    QStringList items(46);
    items[0] = QStringLiteral("user%1").arg(n, 6, 10, QLatin1Char('0'));
    items[1] = QStringLiteral("AREA%1").arg(n % kAreaNames);
    items[3] = QStringLiteral("OP%1").arg(n % 1000);
    items[4] = QStringLiteral("20301231");
    items[5] = QStringLiteral("101010101");
    items[6] = QStringLiteral("1");
    items[7] = QStringLiteral("AREA%1").arg((n + 1) % kAreaNames);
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

bool NewDatabase(const QString& path)
{
    gDBPath = path;
    TKavResult result;
    TKavVersionRow version;
    version.major = 1;
    version.release = 1;
    std::strcpy(version.version_data.logonFormat, "50");
    QString message;
    if (CreateNewDB(result, version, message) != 0 || OpenDB(result, gDBVersion, message) != 0 ||
        !LoadAreaNameList(message)) {
        std::fprintf(stderr, "database: %s\n", qPrintable(message));
        return false;
    }
    return true;
}

void Report(const char* step, int lines, double seconds)
{
    std::printf("%-7s %7d lines: %8.2f s  %9.0f lines/s  peak memory %6.1f MB\n", step, lines, seconds,
                lines / seconds, double(bench::PeakMemoryKiB()) / 1024.0);
}

bool ImportOnce(const QString& folder, int lines)
{
    const QString input = folder + QStringLiteral("/lines%1.csv").arg(lines);
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (int n = 0; n < lines; ++n) file.write(Line(n));
    }
    if (!NewDatabase(folder + QStringLiteral("/bench%1.kvdb").arg(lines)))
        return false;
    ImportProgress progress;
    QElapsedTimer timer;
    timer.start();
    const ImportOutcome outcome = ImportUserFile(206, input, QDate(2026, 1, 1), progress);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!outcome.ok || outcome.stored != lines) {
        std::fprintf(stderr, "import of %d lines stored %d\n", lines, outcome.stored);
        return false;
    }
    Report("import", lines, seconds);
    return true;
}

bool ExportOnce(const QString& folder, int lines)
{
    QElapsedTimer timer;
    timer.start();
    QString error;
    if (!ExportCsvFile(107, folder + QStringLiteral("/export.csv"), {}, error)) {
        std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
        return false;
    }
    Report("export", lines, double(timer.nsecsElapsed()) / 1e9);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!bench::PrepareBenchQdv(dir)) {
        std::fprintf(stderr, "the simulated QDV could not be prepared\n");
        return 1;
    }
    gDataFolder = dir.path();
    ScopedRecordingUi ui;  // no dialogs
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000};
    for (const int lines : sizes)
        if (!ImportOnce(dir.path(), lines))
            return 1;
    if (!ExportOnce(dir.path(), sizes.back()))
        return 1;
    FreeKavDll(QStringLiteral("KAVQDV32.DLL"));
    return 0;
}
