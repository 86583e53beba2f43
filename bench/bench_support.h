#pragma once
// What the benchmarks share: the sizes to run, a process per size, the peak
// memory of the process, the median of repeated times, and the simulated QDV in a temporary folder with a B
// administrator logged in.

#include "card/qdv/startup_login.h"
#include "core/binding/kav_lib.h"
#include "devices/kav_sim_control.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kav::bench {

// The sizes named on the command line, else 10,000 and 100,000.
inline std::vector<int> BenchSizes(int argc, char** argv)
{
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) {
        sizes = {10000, 100000};
    }
    return sizes;
}

// Rounds of a comparison: two measurements take turns this many times and
// their medians are compared, since the machine's speed drifts over seconds.
inline constexpr int kRounds = 3;

// The middle one of the times.
inline double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Runs `run` in a child process of its own, so that its peak memory is its
// own; true when the child exited with 0.
inline bool RunInChild(const std::function<int()>& run)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const int rc = run();
        std::fflush(stdout);
        std::_Exit(rc);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Points the devices and the registry into dir, makes a QDV, loads its
// library and logs in; false when a step fails.
inline bool PrepareBenchQdv(const QTemporaryDir& dir)
{
    qputenv("KAV_DEVICE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("devices"))));
    qputenv("KAV_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("registry.reg"))));
    return KavSimInitQdv("10001") == KAV_SIM_OK && KavSimAddAdmin("ZURIV001", "bench001") == KAV_SIM_OK &&
           LoadKavDll(QStringLiteral("KAVQDV32.DLL")) && RunStartupLogin("ZURIV001", "bench001").ok;
}

}  // namespace kav::bench
