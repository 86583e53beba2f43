// The remote road over N users with the simulated QDV, each size in a
// process of its own: the CSV list of remote updates (the listing pass and
// the creation pass, one remote update file per line) over a list of N
// lines, then the status check of the N users it left pending against N
// status files, each pass through the window's progress (the count shown and
// events handled at most once an interval). The time of the largest size
// against the smallest shows whether the cost grows with the users alone.
//
//   remote_bench [users ...]      (default: 1000 10000)

#include "bench/bench_window.h"
#include "bench/bench_users.h"
#include "card/ui/card_progress_form.h"
#include "core/binding/kav_lib.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
#include "core/state/named_codes.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/run_progress.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "remote/remote_check.h"
#include "remote/remote_status_file.h"
#include "remote/rovex_run.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace kav;

namespace {

constexpr char kIssuer[] = "issuer-pass-01";
constexpr char kOwner[] = "owner-pass-01";

double Seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

QString UserName(int n)
{
    return QStringLiteral("user%1").arg(n, 6, 10, QLatin1Char('0'));
}

QString Serial(int n)
{
    return QStringLiteral("%1").arg(n + 1, 16, 16, QLatin1Char('0')).toUpper();
}

// The users, each with a serial number and no card issued yet, in one batch.
bool RegisterUsers(int users)
{
    QString message;
    if (BeginDBBatch(message) != kDbOk)
        return false;
    gRemoteMode = false;
    CommandCode = cmd::kUserImport;  // its writes leave the batch open
    for (int n = 0; n < users; ++n) {
        ClearCurrentUserRecords();
        gAreaTaskCodes.fill(kTaskNothing);
        gUserIssueStatus = 0;
        if (!SetUserRowForOp(UserName(n), Serial(n), message) || WriteCurrentUser(message) != kDbOk) {
            std::fprintf(stderr, "user %d: %s\n", n, qPrintable(message));
            return false;
        }
    }
    return EndDBBatch(message) == kDbOk;
}

// A list line issuing standard area 1 "Door-A" to the user.
QByteArray ListLine(int n)
{
    QStringList items(kRovexLineItemCount);
    items[0] = Serial(n);
    items[1] = UserName(n);
    const char* std1[] = {"Door-A", "SUB00001", "OP01", "20301231", "110000000", "0"};
    for (int i = 0; i < 6; ++i) items[2 + i] = QString::fromLatin1(std1[i]);
    for (int i = 47; i <= 50; ++i) items[i] = QStringLiteral("1");
    return items.join(u',').toLatin1() + "\r\n";
}

// The list dialog's side of a pass: panel 0 and the events through the window's progress.
class ListView : public RovexRunView {
public:
    explicit ListView(QLabel& panel) : m_progress([&panel](const QString& text) { panel.setText(text); }) {}
    void LinesCounted(int lines) override { m_progress.UpdateCount(lines, QStringLiteral("件")); }
    void FilesCounted(int files) override { m_progress.UpdateCount(files, QStringLiteral("件 作成しました。")); }
    void ShowRow(int) override {}
    void RowChanged(int) override {}
    void PumpMessages() override { m_progress.PumpEvents(); }
    RunProgress m_progress;
};

// The check dialog's side: status panel 1 through the window's progress.
class CheckView : public RemoteRunView {
public:
    explicit CheckView(QLabel& panel) : m_progress([&panel](const QString& text) { panel.setText(text); }) {}
    void SetWaitText(const QString&) override {}
    void SetProgressText(const QString& text) override { m_progress.Update(text); }
    void RowChanged(int) override {}
    RunProgress m_progress;
};

// A status file of an applied update beside each remote update file.
bool LeaveStatusFiles(const QString& updates, const QString& check)
{
    for (const QFileInfo& info : QDir(updates).entryInfoList(QDir::Files)) {
        // KD-<user>-<serial>-...: the user's name comes second.
        const QString user = info.fileName().section(u'-', 1, 1);
        QByteArray content;
        QString error;
        QFile file(QDir(check).filePath(info.completeBaseName() + QStringLiteral(".log")));
        if (!EncipherStatusFile(user, StatusRecord{}, content, error) || !file.open(QIODevice::WriteOnly) ||
            file.write(content) != content.size()) {
            std::fprintf(stderr, "status file of %s: %s\n", qPrintable(user), qPrintable(error));
            return false;
        }
    }
    return true;
}

int RunSize(const QString& folder, int users)
{
    QLabel panel;
    panel.show();
    const QString data = folder + QStringLiteral("/data%1").arg(users);
    const QString check = data + QStringLiteral("/check");
    if (!QDir().mkpath(check) || !bench::NewBenchDatabase(data + QStringLiteral("/remote.kvdb")))
        return 1;
    gDataFolder = data;
    if (!RegisterUsers(users))
        return 1;
    const QString listPath = data + QStringLiteral("/list.csv");
    {
        QFile list(listPath);
        if (!list.open(QIODevice::WriteOnly))
            return 1;
        for (int n = 0; n < users; ++n) list.write(ListLine(n));
    }

    TRovexDataList rows;
    ListView listView(panel);
    QElapsedTimer timer;
    timer.start();
    const RovexListing listing = ListRovexFile(RovexMode::Issue, false, listPath, rows, listView);
    listView.m_progress.Flush();
    const double listed = Seconds(timer);
    RovexRunInput input;
    input.mode = RovexMode::Issue;
    input.path = listPath;
    input.start = QDate(2030, 1, 1);
    input.days = QStringLiteral("7");
    std::strcpy(input.issuer, kIssuer);
    std::strcpy(input.owner, kOwner);
    timer.restart();
    const RovexCreation creation = CreateRemoteFiles(input, rows, listView);
    listView.m_progress.Flush();
    const double created = Seconds(timer);
    if (!listing.ok || creation.written != users) {
        std::fprintf(stderr, "the list wrote %d of %d files: %s%s\n", creation.written, users,
                     qPrintable(listing.error), qPrintable(creation.error));
        return 1;
    }
    if (!LeaveStatusFiles(data + QStringLiteral("/Remote Files"), check))
        return 1;

    timer.restart();
    TRemoteDataList pending;
    QString error;
    if (!GetRemoteUserList(pending, true, error) || pending.Count() != users) {
        std::fprintf(stderr, "%d pending users: %s\n", pending.Count(), qPrintable(error));
        return 1;
    }
    RemoteRunSettings settings;
    settings.command = kRemoteCheckCommand;
    settings.folderMode = kRemoteModeLocal;
    settings.path = check;
    CheckView checkView(panel);
    const RemoteRunResult run = ExecuteRemoteRun(pending, settings, checkView);
    checkView.m_progress.Flush();
    const double checked = Seconds(timer);
    if (run.failed || run.processed != users || !QDir(check).isEmpty()) {
        std::fprintf(stderr, "the check handled %d of %d users: %s\n", run.processed, users,
                     qPrintable(run.errors.join(u'\n')));
        return 1;
    }
    std::printf("%6d users: CSV list: listing %6.2f s, creation %6.2f s (%7.0f files/s); status check %6.2f s "
                "(%7.0f users/s); peak memory %6.1f MB\n",
                users, listed, created, users / created, checked, users / checked,
                double(bench::PeakMemoryKiB()) / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The card progress tokendesk installs: the runs pump through it for each user.
    WaitFormProgress progress;
    SetCardProgress(&progress);
    const int code = bench::RunSizesInChildren(argc, argv, {1000, 10000}, RunSize);
    SetCardProgress(nullptr);
    return code;
}
