// The main window's user list filled from a database of N users (the main
// list query, one list row per user, the model and the view): prints the
// time until the first rows are painted and the peak memory, each size in a
// process of its own.
//
//   main_list_bench [users ...]      (default: 10000 100000)

#include "app/ui/user_list_model.h"
#include "app/ui/user_list_view.h"
#include "app/user_list_query.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/binding/kav_lib.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kav;

namespace {

long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Users without areas through the current-user path, in one batch.
bool WriteUsers(int users)
{
    QString message;
    CommandCode = 206;
    gUserIssueStatus = 0;
    if (BeginDBBatch(message) != kDbOk) {
        return false;
    }
    for (int n = 1; n <= users; ++n) {
        ClearCurrentUserRecords();
        if (!SetUserRowForOp(QStringLiteral("listuser%1").arg(n, 6, 10, QLatin1Char('0')), QString(), message) ||
            WriteCurrentUser(message) != kDbOk) {
            std::fprintf(stderr, "write failed at %d: %s\n", n, qPrintable(message));
            return false;
        }
    }
    return EndDBBatch(message) == kDbOk;
}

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
    if (CreateNewDB(result, version, message) != kDbOk || OpenDB(result, version, message) != kDbOk ||
        !WriteUsers(users)) {
        std::fprintf(stderr, "database failed: %s\n", qPrintable(message));
        return 1;
    }
    const long memoryBefore = PeakMemoryKiB();

    TUserDataList list;
    UserListModel model(list);
    UserListView view;
    view.resize(694, 400);
    view.setModel(&model);
    view.show();
    QElapsedTimer timer;
    timer.start();
    UserListLoader::Options options;
    options.limitInForce = false;  // every user, as "全件(&A)"
    UserListLoader loader(list, options);
    const int rc = QueryMainUserList(
        {}, [&loader](const UserListQueryRow& row) { return loader.AddRow(row); }, message);
    const double fill = timer.nsecsElapsed() / 1e9;
    model.Reset();
    const QPixmap painted = view.grab();  // the first paint of the visible rows
    const double firstPaint = timer.nsecsElapsed() / 1e9;
    if (rc != kDbOk || list.Count() != users || painted.isNull()) {
        std::fprintf(stderr, "list failed (%d, %d rows): %s\n", rc, list.Count(), qPrintable(message));
        return 1;
    }
    std::printf(
        "%7d users: list filled in %6.2f s, first paint after %6.2f s (%7.0f users/s); peak memory %ld KiB "
        "(%ld KiB before the list)\n",
        users, fill, firstPaint, users / firstPaint, PeakMemoryKiB(), memoryBefore);
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir devices;
    qputenv("KAV_DEVICE_DIR", devices.path().toLocal8Bit());
    std::memcpy(gStartupKeyId, "BENCHKEY", 9);
    std::memcpy(gQdvNo, "10001", 6);
    if (KavSimInitQdv("10001") != KAV_SIM_OK || !LoadKavDll(QStringLiteral("KAVQDV32.DLL"))) {
        std::fprintf(stderr, "the simulated QDV is not available\n");
        return 1;
    }
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes << std::atoi(argv[i]);
    }
    if (sizes.isEmpty()) {
        sizes = {10000, 100000};
    }
    std::printf("main user list: query kind 991, list rows, model and view, until the first paint\n");
    std::fflush(stdout);
    for (int users : sizes) {
        const pid_t child = fork();
        if (child == 0) {
            std::_Exit(RunOnce(users));
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            return 1;
        }
    }
    return 0;
}
