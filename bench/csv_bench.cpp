// Imports generated user files into new databases and exports the users of
// the largest one as merge lines, with the simulated QDV; prints lines per
// second and the peak memory of each step, each step in a process of its own
// so that its peak is its own. Each import line has two standard areas over a
// few hundred area names and a logon area.
//
//   csv_bench [lines ...]      (default: 10000 100000; the export uses the last)

#include "app/users/export_csv.h"
#include "bench/bench_support.h"
#include "bench/bench_users.h"
#include "core/binding/kav_lib.h"
#include "core/state/kav_global.h"
#include "core/ui/kav_ui.h"
#include "devices/kav_sim_control.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace kav;

namespace {

void Report(const char* step, int lines, double seconds)
{
    std::printf("%-7s %7d lines: %8.2f s  %9.0f lines/s  peak memory %6.1f MB\n", step, lines, seconds,
                lines / seconds, double(bench::PeakMemoryKiB()) / 1024.0);
}

QString DatabasePath(const QString& folder, int lines)
{
    return folder + QStringLiteral("/bench%1.kvdb").arg(lines);
}

bool ImportOnce(const QString& folder, int lines)
{
    const QString input = bench::WriteImportFile(folder, lines);
    if (input.isEmpty() || !bench::NewBenchDatabase(DatabasePath(folder, lines)))
        return false;
    QElapsedTimer timer;
    timer.start();
    if (!bench::ImportBenchUsers(input, lines))
        return false;
    Report("import", lines, double(timer.nsecsElapsed()) / 1e9);
    return true;
}

bool ExportOnce(const QString& folder, int lines)
{
    if (!bench::OpenBenchDatabase(DatabasePath(folder, lines)))
        return false;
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
    const std::vector<int> sizes = bench::BenchSizes(argc, argv);
    for (const int lines : sizes)
        if (!bench::RunInChild([&] { return ImportOnce(dir.path(), lines) ? 0 : 1; }))
            return 1;
    if (!bench::RunInChild([&] { return ExportOnce(dir.path(), sizes.back()) ? 0 : 1; }))
        return 1;
    FreeKavDll(QStringLiteral("KAVQDV32.DLL"));
    return 0;
}
