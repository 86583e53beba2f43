// The main window's user list filled from a database of N users with areas
// (the main list query, one list row per user, the model and the view):
// prints the time until the first rows are painted, the same query run bare
// on the same file with SQLite alone (every row stepped, every column read)
// and their ratio (medians of three turns each), the peak memory, and what
// opening the database costs against opening an empty one. Each size runs in
// a process of its own.
//
//   main_list_bench [users ...]      (default: 10000 100000)

#include "app/ui/user_list_model.h"
#include "app/ui/user_list_view.h"
#include "app/users/user_list_query.h"
#include "bench/bench_support.h"
#include "bench/bench_users.h"
#include "core/binding/kav_lib.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_global.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_user_query.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

using namespace kav;

namespace {

QString DatabasePath(const QString& folder, int users)
{
    return folder + QStringLiteral("/list%1.kvdb").arg(users);
}

int MakeDatabase(const QString& folder, int users)
{
    const QString input = users > 0 ? bench::WriteImportFile(folder, users) : QString();
    if ((users > 0 && input.isEmpty()) || !bench::NewBenchDatabase(DatabasePath(folder, users))) {
        return 1;
    }
    return users == 0 || bench::ImportBenchUsers(input, users) ? 0 : 1;
}

double Seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Opens the database as the programs do; prints the time and the growth of
// the peak memory. False when it does not open.
bool OpenAndReport(const QString& path, const char* what)
{
    gDBPath = path;
    const long before = bench::PeakMemoryKiB();
    QElapsedTimer timer;
    timer.start();
    TKavResult result;
    QString message;
    if (OpenDB(result, gDBVersion, message) != kDbOk) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(message));
        return false;
    }
    std::printf("%-16s open %6.3f s, peak memory +%6.1f MB (%6.1f MB before)\n", what, Seconds(timer),
                double(bench::PeakMemoryKiB() - before) / 1024.0, double(before) / 1024.0);
    return true;
}

// The list query with SQLite alone, as its shell would run it; seconds, or
// a negative value on a failure.
double BareQuery(const QString& path, int& rows)
{
    sqlite3* db = nullptr;
    double seconds = -1;
    rows = 0;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray sql = MainUserListQueryText().toUtf8();
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &stmt, nullptr) == SQLITE_OK) {
            int rc = SQLITE_ROW;
            std::size_t bytes = 0;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                    (void)sqlite3_column_text(stmt, c);
                    bytes += std::size_t(sqlite3_column_bytes(stmt, c));
                }
                ++rows;
            }
            seconds = rc == SQLITE_DONE && bytes > 0 ? Seconds(timer) : -1;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return seconds;
}

struct ListTimes {
    double fill = -1;
    double firstPaint = -1;
};

// The main list filled with every user into its model and view, until the
// first paint of the visible rows.
ListTimes FillList(int users)
{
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
    QString message;
    const int rc = QueryMainUserList(
        {}, [&loader](const UserListQueryRow& row) { return loader.AddRow(row); }, message);
    ListTimes times;
    times.fill = Seconds(timer);
    model.Reset();
    const QPixmap painted = view.grab();  // the first paint of the visible rows
    times.firstPaint = Seconds(timer);
    if (rc != kDbOk || list.Count() != users || painted.isNull()) {
        std::fprintf(stderr, "list failed (%d, %d rows): %s\n", rc, list.Count(), qPrintable(message));
        return {};
    }
    return times;
}

int ListOnce(const QString& folder, int users)
{
    const QString path = DatabasePath(folder, users);
    if (!OpenAndReport(path, qPrintable(QStringLiteral("%1 users:").arg(users)))) {
        return 1;
    }
    // The bare query and the list take turns three times and their medians
    // are compared: the machine's speed drifts over seconds.
    std::vector<double> bares;
    std::vector<double> fills;
    std::vector<double> paints;
    int bareRows = 0;
    long memoryBefore = 0;
    for (int round = 0; round < bench::kRounds; ++round) {
        bares.push_back(BareQuery(path, bareRows));
        if (bares.back() < 0 || bareRows < users) {
            std::fprintf(stderr, "bare query failed (%d rows)\n", bareRows);
            return 1;
        }
        if (round == 0) {
            memoryBefore = bench::PeakMemoryKiB();
        }
        const ListTimes times = FillList(users);
        if (times.firstPaint < 0) {
            return 1;
        }
        fills.push_back(times.fill);
        paints.push_back(times.firstPaint);
    }
    const double bare = bench::Median(bares);
    const double firstPaint = bench::Median(paints);
    std::printf("%7d users (median of %d): list filled in %6.3f s, first paint after %6.3f s; bare query %6.3f s "
                "(%d rows); ratio %4.2f; peak memory %6.1f MB (%6.1f MB before the list)\n",
                users, bench::kRounds, bench::Median(fills), firstPaint, bare, bareRows, firstPaint / bare,
                double(bench::PeakMemoryKiB()) / 1024.0, double(memoryBefore) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!bench::PrepareBenchQdv(dir)) {
        std::fprintf(stderr, "the simulated QDV could not be prepared\n");
        return 1;
    }
    gDataFolder = dir.path();
    ScopedRecordingUi ui;  // no dialogs
    const std::vector<int> sizes = bench::BenchSizes(argc, argv);
    const QString folder = dir.path();
    for (const int users : sizes) {
        if (!bench::RunInChild([&] { return MakeDatabase(folder, users); })) {
            return 1;
        }
    }
    if (!bench::RunInChild([&] { return MakeDatabase(folder, 0); })) {
        return 1;
    }
    std::printf("main user list: query kind 991, list rows, model and view, until the first paint\n");
    if (!bench::RunInChild([&] { return OpenAndReport(DatabasePath(folder, 0), "empty database:") ? 0 : 1; })) {
        return 1;
    }
    for (const int users : sizes) {
        if (!bench::RunInChild([&] { return ListOnce(folder, users); })) {
            return 1;
        }
    }
    FreeKavDll(QStringLiteral("KAVQDV32.DLL"));
    return 0;
}
