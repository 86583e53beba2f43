#pragma once
// The run of the benchmarks that drive widgets (offscreen) over the
// simulated QDV.

#include "bench/bench_support.h"
#include "core/state/kav_global.h"
#include "core/ui/kav_ui.h"

#include <QApplication>

namespace kav::bench {

// The usual run of a widgets benchmark (offscreen): the simulated QDV with a
// B administrator logged in, the data folder, no dialogs, then `run` for each
// size in a process of its own; the exit code of main.
inline int RunSizesInChildren(int argc, char** argv, const std::vector<int>& defaultSizes,
                              const std::function<int(const QString& folder, int size)>& run)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!PrepareBenchQdv(dir)) {
        std::fprintf(stderr, "the simulated QDV could not be prepared\n");
        return 1;
    }
    gDataFolder = dir.path();
    ScopedRecordingUi ui;  // no dialogs
    const std::vector<int> sizes = argc > 1 ? BenchSizes(argc, argv) : defaultSizes;
    for (const int size : sizes) {
        if (!RunInChild([&] { return run(dir.path(), size); }))
            return 1;
    }
    FreeKavDll(QStringLiteral("KAVQDV32.DLL"));
    return 0;
}

}  // namespace kav::bench
