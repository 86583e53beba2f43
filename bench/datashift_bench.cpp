// Converts generated DB info files into new databases with the simulated QDV
// and prints lines per second and the peak memory for each size. Each line
// has a serial number, two standard areas over a few hundred area names and a
// logon area, so it is written with its history copies.
//
// Beside each conversion the floor runs in the same run: conversion_floor
// inserts the rows the conversion stored with bare SQLite (another process,
// so its peak memory is its own); the two take turns three times and their
// medians are compared. The time ratio to the floor, and the time of the
// largest size against the smallest, are printed at the end.
//
//   datashift_bench [lines ...]      (default: 10000 100000)

#include "bench/bench_support.h"
#include "core/text/code_page.h"
#include "core/state/kav_global.h"
#include "core/binding/kav_lib.h"
#include "core/ui/kav_ui.h"
#include "datashift/conversion_exec.h"
#include "devices/kav_sim_control.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kav;
using namespace kav::datashift;

namespace {

constexpr int kAreaNames = 300;

QByteArray Line(int n)
{
    QStringList items(kDbInfoItemCount);
    items[0] = QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0')).toUpper();
    items[1] = QStringLiteral("user%1").arg(n, 6, 10, QLatin1Char('0'));
    items[2] = QStringLiteral("AREA%1").arg(n % kAreaNames);
    items[4] = QStringLiteral("OP%1").arg(n % 1000);
    items[5] = QStringLiteral("20301231");
    items[6] = QStringLiteral("101010101");
    items[7] = QStringLiteral("AREA%1").arg((n + 1) % kAreaNames);
    items[9] = QStringLiteral("OP");
    items[10] = QStringLiteral("20311231");
    items[11] = QStringLiteral("000000001");
    items[27] = items[1];
    items[28] = QStringLiteral("|山田 太郎|");
    items[29] = QStringLiteral("comment");
    items[31] = QStringLiteral("20301231");
    items[33] = QStringLiteral("DOMAIN");
    items[34] = QStringLiteral("group;10101");
    items[35] = QStringLiteral("1");
    items[36] = QStringLiteral("0");
    items[37] = QStringLiteral("0");
    return *EncodeCodePage(items.join(u','), kCodePageAnsi) + "\r\n";
}

struct Figures {
    double seconds = 0;
    double peakMiB = 0;
};

// The floor for the rows of a converted database, from conversion_floor.
bool RunFloor(const QString& converted, const QString& floorDb, Figures& floor)
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/conversion_floor"), {converted, floorDb});
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "the floor failed: %s\n", process.readAllStandardError().constData());
        return false;
    }
    static const QRegularExpression figures(QStringLiteral("seconds ([0-9.]+) rows [0-9]+ peak_kib ([0-9]+)"));
    const auto match = figures.match(QString::fromUtf8(process.readAllStandardOutput()));
    if (!match.hasMatch())
        return false;
    floor.seconds = match.captured(1).toDouble();
    floor.peakMiB = match.captured(2).toDouble() / 1024.0;
    return true;
}

// The conversion and its floor take turns three times and their medians are
// compared: the machine's speed drifts over seconds.
bool RunSize(const QString& folder, int lines, Figures& conversion)
{
    const QString input = folder + QStringLiteral("/lines%1.csv").arg(lines);
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (int n = 0; n < lines; ++n) file.write(Line(n));
    }
    std::vector<double> conversions;
    std::vector<double> floors;
    double floorPeakMiB = 0;
    for (int round = 0; round < bench::kRounds; ++round) {
        const QString db = folder + QStringLiteral("/bench%1.kvdb").arg(lines);
        const QString floorDb = folder + QStringLiteral("/floor%1.kvdb").arg(lines);
        QFile::remove(db);
        QFile::remove(floorDb);
        ConversionProgress progress;
        QElapsedTimer timer;
        timer.start();
        const ExecOutcome outcome = ExecuteConversion(InputPaths{input, true, db, QString()}, NewDbOptions{}, progress);
        conversions.push_back(double(timer.nsecsElapsed()) / 1e9);
        if (!outcome.completed) {
            std::fprintf(stderr, "conversion of %d lines failed: %s\n", lines, qPrintable(outcome.error));
            return false;
        }
        Figures floor;
        if (!RunFloor(db, floorDb, floor))
            return false;
        floors.push_back(floor.seconds);
        floorPeakMiB = std::max(floorPeakMiB, floor.peakMiB);
    }
    conversion.seconds = bench::Median(conversions);
    conversion.peakMiB = double(bench::PeakMemoryKiB()) / 1024.0;
    const double floor = bench::Median(floors);
    std::printf("%7d lines (median of %d): conversion %7.2f s (%8.0f lines/s, peak %6.1f MB)  floor %6.2f s "
                "(peak %6.1f MB)  ratio %.2f\n",
                lines, bench::kRounds, conversion.seconds, lines / conversion.seconds, conversion.peakMiB, floor,
                floorPeakMiB, conversion.seconds / floor);
    std::fflush(stdout);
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
    ScopedRecordingUi ui;  // no dialogs
    const std::vector<int> sizes = bench::BenchSizes(argc, argv);
    std::vector<Figures> runs(sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i)
        if (!RunSize(dir.path(), sizes[i], runs[i]))
            return 1;
    if (sizes.size() > 1)
        std::printf("%d lines cost %.1f times %d lines (%.1f times the lines)\n", sizes.back(),
                    runs.back().seconds / runs.front().seconds, sizes.front(),
                    double(sizes.back()) / sizes.front());
    FreeKavDll(QStringLiteral("KAVQDV32.DLL"));
    return 0;
}
