// Writes users through the current-user path (row fillers, WriteCurrentUser:
// a standard and a logon area each, one batch for all) and lists them with the
// main list query (kind 991). Prints users per second for both, the QDV calls
// per user and the peak memory, each size in a process of its own.
//
//   users_bench [users ...]      (default: 10000 100000)

#include "core/binding/kav_lib.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_query.h"
#include "devices/kav_sim_control.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kav;

namespace {

// Both wrappers add to these totals, and RunOnce sets them to zero before the write phase and
// again before the list phase.
long g_qdvCalls = 0;
qint64 g_qdvNs = 0;
// The functions that were in place before main put the wrappers there; the wrappers forward to
// them.
decltype(proc::KavQdvNewCipherDataAnyKey) g_cipher = nullptr;
decltype(proc::KavQdvNewDecipherDataAnyKey) g_decipher = nullptr;

// Stands in for the cipher pointer, so its signature must match that pointer's type. Arguments and
// return code pass through unchanged, and a failing call is counted and timed as well.
uint16_t CountingCipher(int32_t length, const uint8_t* key, int32_t mode, char* qdvNo, const uint8_t* in, uint8_t* out,
                        char* status)
{
    ++g_qdvCalls;
    QElapsedTimer timer;
    timer.start();
    const uint16_t rc = g_cipher(length, key, mode, qdvNo, in, out, status);
    g_qdvNs += timer.nsecsElapsed();
    return rc;
}

// Adds to the same totals as CountingCipher, so the printed calls per user are enciphers and
// deciphers together.
uint16_t CountingDecipher(int32_t length, const uint8_t* key, int32_t mode, char* qdvNo, const uint8_t* in,
                          uint8_t* out, char* status)
{
    ++g_qdvCalls;
    QElapsedTimer timer;
    timer.start();
    const uint16_t rc = g_decipher(length, key, mode, qdvNo, in, out, status);
    g_qdvNs += timer.nsecsElapsed();
    return rc;
}

// CPU time of this process: on a busy machine the wall time of a larger run
// suffers more from waiting, so both are printed.
double CpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// The highest resident size since the process began, so the figure printed after the list phase
// covers the write phase too.
long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Builds one user in the global records and writes it. The records are cleared first, so nothing
// of the previous user stays behind; the user row and the area states follow, then the two areas,
// then the write.
bool FillAndWrite(int n)
{
    ClearCurrentUserRecords();
    const QString name = QStringLiteral("user%1").arg(n, 6, 10, QLatin1Char('0'));
    QString message;
    if (!SetUserRowForOp(name, QString(), message)) {
        std::fprintf(stderr, "fill failed at %d: %s\n", n, qPrintable(message));
        return false;
    }
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        // Code 301 goes to the two areas filled below, index 0 (standard area 1) and the logon
        // area; the others get 300.
        GetAreaUpdateStatus(area == 0 || area == kAreaLogon ? 301 : 300, slot.update, slot.status, slot.auto_);
    }
    SetStdAreaRow(201, true, 1, 1, QStringLiteral("Office"), QStringLiteral("S1"), QStringLiteral("OP1"),
                  QStringLiteral("20301231"), QStringLiteral("100000000"), false, message);
    QString expiry = QStringLiteral("20301231");
    SetLogonAreaRow(201, true, QStringLiteral("logon%1").arg(n), QString(), QStringLiteral("winpass"), QString(),
                    QString(), QStringLiteral("DOM"), QString(), expiry, QString(), 1, message);
    // The results of the two area fillers are not used: a text left in message is the sign that
    // the user must not be written.
    if (!message.isEmpty() || WriteCurrentUser(message) != kDbOk) {
        std::fprintf(stderr, "write failed at %d: %s\n", n, qPrintable(message));
        return false;
    }
    return true;
}

// Works in two phases on a new database in a temporary folder: write all users, then list them.
// The figures of the first phase are copied out before the counters start again.
int RunOnce(int users)
{
    QTemporaryDir dir;
    gDBPath = dir.filePath(QStringLiteral("bench.kvdb"));
    gDataFolder = dir.path();
    TKavResult result;
    TKavVersionRow version;
    version.major = 1;
    version.release = 1;
    QString message;
    if (CreateNewDB(result, version, message) != kDbOk || OpenDB(result, version, message) != kDbOk) {
        std::fprintf(stderr, "database failed: %s\n", qPrintable(message));
        return 1;
    }
    CommandCode = 206;  // an import: one batch for every user
    gUserIssueStatus = issue_state::kNone;
    g_qdvCalls = 0;
    g_qdvNs = 0;
    QElapsedTimer timer;
    timer.start();
    double cpu = CpuSeconds();
    // The batch begins and ends within the timed span, so the cost of closing it is part of the
    // write figure.
    if (BeginDBBatch(message) != kDbOk) {
        return 1;
    }
    for (int n = 1; n <= users; ++n) {
        if (!FillAndWrite(n)) {
            return 1;
        }
    }
    if (EndDBBatch(message) != kDbOk) {
        return 1;
    }
    const double writeSeconds = timer.nsecsElapsed() / 1e9;
    const long writeCalls = g_qdvCalls;
    const double writeDevice = g_qdvNs / 1e9;
    const double writeCpu = CpuSeconds() - cpu;
    cpu = CpuSeconds();

    g_qdvCalls = 0;
    g_qdvNs = 0;
    timer.restart();
    gUserIssueStatus = issue_state::kAny;
    TKavUserRow filter;
    filter.key_status = kListMain;
    long listed = 0;
    // The callback returns true for the first row and for those after it, since the count is
    // raised before the comparison, so the listing is not cut short.
    const int rc = QueryUserList(
        filter, [&](const TKavUserRecords&) { return ++listed > 0; }, result, message);
    const double listSeconds = timer.nsecsElapsed() / 1e9;
    const double listCpu = CpuSeconds() - cpu;
    // The list must give exactly one row per user; a shorter or longer one makes the timing
    // meaningless.
    if (rc != kDbOk || listed != users) {
        std::fprintf(stderr, "list failed (%d, %ld rows): %s\n", rc, listed, qPrintable(message));
        return 1;
    }
    std::printf(
        "%7d users: write %7.0f users/s (%6.2f s, CPU %6.2f s, %5.2f s in the QDV, %.1f QDV calls/user); "
        "list 991 %7.0f users/s (%6.2f s, CPU %6.2f s, %5.2f s in the QDV, %.1f QDV calls/user); peak memory %ld KiB\n",
        users, users / writeSeconds, writeSeconds, writeCpu, writeDevice, double(writeCalls) / users,
        users / listSeconds, listSeconds, listCpu, g_qdvNs / 1e9, double(g_qdvCalls) / users, PeakMemoryKiB());
    std::fflush(stdout);
    return 0;
}

}  // namespace

// Prepares the simulated device and the counting wrappers once in the parent; the forked children
// inherit both.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir devices;
    qputenv("KAV_DEVICE_DIR", devices.path().toLocal8Bit());
    // The lengths include the terminating NUL: 8 characters and 1 here, 5 and 1 for the number
    // below, which is the one the simulator is initialised with.
    std::memcpy(gStartupKeyId, "BENCHKEY", 9);
    std::memcpy(gQdvNo, "10001", 6);
    if (KavSimInitQdv("10001") != KAV_SIM_OK || !LoadKavDll(QStringLiteral("KAVQDV32.DLL"))) {
        std::fprintf(stderr, "the simulated QDV is not available\n");
        return 1;
    }
    // Saved after the library is loaded and before the pointers are replaced; in the other order a
    // wrapper would call itself.
    g_cipher = proc::KavQdvNewCipherDataAnyKey;
    g_decipher = proc::KavQdvNewDecipherDataAnyKey;
    proc::KavQdvNewCipherDataAnyKey = &CountingCipher;
    proc::KavQdvNewDecipherDataAnyKey = &CountingDecipher;
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes << std::atoi(argv[i]);
    }
    if (sizes.isEmpty()) {
        sizes = {10000, 100000};
    }
    std::printf("current-user path: WriteCurrentUser with a standard and a logon area per user, then the main list\n");
    // Output still buffered at the fork would be copied into the child and printed again by the
    // child's own flush.
    std::fflush(stdout);
    for (int users : sizes) {
        // Each size in a process of its own, so that its peak memory is its own.
        const pid_t child = fork();
        if (child == 0) {
            // _Exit skips the destructors of main's objects, so a child does not remove the device
            // folder that the next size still needs.
            std::_Exit(RunOnce(users));
        }
        int status = 0;
        // The first size that fails ends the run; later sizes are not tried.
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return 1;
        }
    }
    return 0;
}
