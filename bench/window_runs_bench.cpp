// The long CSV runs of the main window timed through the window's own run
// (wait form, the count in the status panel, events handled), over a
// database of N generated users, against listing the same users as the main
// list does: the import of N lines (the merge runs the same road), the export
// of all users as merge lines and the export of the listed users. Each size
// runs in a process of its own; listing and export are timed three times in
// turn and their medians compared.
//
//   window_runs_bench [users ...]      (default: 10000 100000)

#include "app/users/export_csv.h"
#include "bulk/import_run.h"
#include "app/ui/delete_form.h"
#include "app/ui/window_run.h"
#include "app/users/user_list_query.h"
#include "bench/bench_window.h"
#include "bench/bench_users.h"
#include "core/binding/kav_lib.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_global.h"
#include "core/ui/kav_ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kav;

namespace {

double Seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// A window with a status panel, shown, as the runs find the main window.
struct BenchWindow {
    QWidget window;
    QLabel* panel = new QLabel(&window);
    BenchWindow()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(panel);
        window.resize(694, 400);
        window.show();
        QApplication::processEvents();
    }
};

// The main list filled with every user, with the window's count every 100 rows.
double ListUsers(BenchWindow& bench, TUserDataList& list)
{
    QElapsedTimer timer;
    timer.start();
    UserListLoader::Options options;
    options.limitInForce = false;
    options.progress = [&bench](int counter) {
        bench.panel->setText(QString::number(counter) + QStringLiteral("件取得中..."));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    UserListLoader loader(list, options);
    QString message;
    const int rc = QueryMainUserList(
        {}, [&loader](const UserListQueryRow& row) { return loader.AddRow(row); }, message);
    return rc == kDbOk ? Seconds(timer) : -1;
}

// An export through the window's run, as RunExport makes it.
double ExportThroughWindow(BenchWindow& bench, const std::function<bool(const ExportProgress&, QString&)>& work)
{
    QElapsedTimer timer;
    timer.start();
    WindowRun run(&bench.window, bench.panel, QStringLiteral("出力中です..."), QStringLiteral("件取得中..."));
    run.Begin();
    QString error;
    const bool ok = work([&run](int lines) { run.Line(lines); }, error);
    run.End();
    if (!ok)
        std::fprintf(stderr, "export failed: %s\n", qPrintable(error));
    return ok ? Seconds(timer) : -1;
}

// An import (206) of the file into a new database through the window's run.
double ImportThroughWindow(BenchWindow& bench, const QString& input, const QString& db, int lines)
{
    if (!bench::NewBenchDatabase(db))
        return -1;
    QElapsedTimer timer;
    timer.start();
    WindowRun run(&bench.window, bench.panel, QStringLiteral("処理中です..."), QStringLiteral("件読み込み中..."));
    const ImportOutcome outcome = ImportUserFile(206, input, QDate(2026, 1, 1), run);
    if (!outcome.ok || outcome.stored != lines) {
        std::fprintf(stderr, "%d of %d lines stored\n", outcome.stored, lines);
        return -1;
    }
    return Seconds(timer);
}

// The bulk-deletion dialog listing every user, all checked, and its delete
// button pressed: the run through the dialog's own progress.
double DeleteAllThroughDialog(int users)
{
    ScopedRecordingUi ui;
    TFormDelete form;
    QString message;
    if (!form.GetUserListData(message) || int(form.List().size()) != users) {
        std::fprintf(stderr, "the deletion list failed (%zu rows): %s\n", form.List().size(), qPrintable(message));
        return -1;
    }
    form.show();
    QApplication::processEvents();
    ui.service.PushAnswer(MsgOk);
    QElapsedTimer timer;
    timer.start();
    form.findChild<QPushButton*>(QStringLiteral("Btn_AllDelete"))->click();
    const double seconds = Seconds(timer);
    const auto deleted = std::count_if(form.List().begin(), form.List().end(),
                                       [](const TDeleteDataItem& item) { return item.Deleted(); });
    if (deleted != users) {
        std::fprintf(stderr, "%td of %d users deleted\n", deleted, users);
        return -1;
    }
    return seconds;
}

int RunSize(const QString& folder, int users)
{
    BenchWindow bench;
    const QString input = bench::WriteImportFile(folder, users);
    const double import =
        ImportThroughWindow(bench, input, folder + QStringLiteral("/import%1.kvdb").arg(users), users);
    if (import < 0)
        return 1;
    // Listing and export take turns, three times each: the machine's speed
    // drifts over seconds, so one of each, minutes apart, compares badly.
    std::vector<double> listings;
    std::vector<double> exports;
    TUserDataList list;
    const QString merged = folder + QStringLiteral("/export%1.csv").arg(users);
    for (int round = 0; round < bench::kRounds; ++round) {
        list.Clear();
        listings.push_back(ListUsers(bench, list));
        if (listings.back() < 0 || list.Count() != users) {
            std::fprintf(stderr, "listing failed (%d rows)\n", list.Count());
            return 1;
        }
        exports.push_back(ExportThroughWindow(bench, [&](const ExportProgress& progress, QString& error) {
            return ExportCsvFile(107, merged, progress, error);
        }));
        if (exports.back() < 0)
            return 1;
    }
    const double listing = bench::Median(listings);
    const double exportAll = bench::Median(exports);
    const double exportList = ExportThroughWindow(bench, [&](const ExportProgress& progress, QString& error) {
        return ExportListCsv(list, folder + QStringLiteral("/list%1.csv").arg(users), progress, error);
    });
    if (exportList < 0)
        return 1;
    const double deletion = DeleteAllThroughDialog(users);
    if (deletion < 0)
        return 1;
    std::printf("%7d users (median of %d): listing %6.3f s; through the window: export %6.3f s (%4.2f x listing), "
                "list export %6.3f s (%4.2f x), import %6.2f s, bulk deletion %6.2f s; peak memory %6.1f MB\n",
                users, bench::kRounds, listing, exportAll, exportAll / listing, exportList, exportList / listing, import,
                deletion, double(bench::PeakMemoryKiB()) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    return bench::RunSizesInChildren(argc, argv, {10000, 100000}, RunSize);
}
