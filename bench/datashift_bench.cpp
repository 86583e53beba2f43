// Converts generated DB info files into new databases with the simulated QDV
// and prints lines per second and the peak memory for each size. Each line
// has a serial number, two standard areas over a few hundred area names and a
// logon area, so it is written with its history copies.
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
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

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

bool RunOnce(const QString& folder, int lines)
{
    const QString input = folder + QStringLiteral("/lines%1.csv").arg(lines);
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        for (int n = 0; n < lines; ++n) file.write(Line(n));
    }
    const QString db = folder + QStringLiteral("/bench%1.kvdb").arg(lines);
    ConversionProgress progress;
    QElapsedTimer timer;
    timer.start();
    const ExecOutcome outcome = ExecuteConversion(InputPaths{input, true, db, QString()}, NewDbOptions{}, progress);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!outcome.completed) {
        std::fprintf(stderr, "conversion of %d lines failed: %s\n", lines, qPrintable(outcome.error));
        return false;
    }
    std::printf("%7d lines: %8.2f s  %9.0f lines/s  peak memory %6.1f MB\n", lines, seconds, lines / seconds,
                double(bench::PeakMemoryKiB()) / 1024.0);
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
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {10000, 100000};
    for (const int lines : sizes)
        if (!RunOnce(dir.path(), lines))
            return 1;
    FreeKavDll(QStringLiteral("KAVQDV32.DLL"));
    return 0;
}
