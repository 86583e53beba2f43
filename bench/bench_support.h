#pragma once
// What the benchmarks share: the peak memory of the process, and the
// simulated QDV in a temporary folder with a B administrator logged in.

#include "card/startup_login.h"
#include "core/binding/kav_lib.h"
#include "devices/kav_sim_control.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace kav::bench {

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
