// Work run in a child process: what the kill tests interrupt,
//   kill_child convert INPUT.csv NEW.kvdb ADMIN PASSWORD   a datashift conversion
//   kill_child registry FILE.reg                           registry writes without end
//   kill_child remote-list DB LIST.csv ADMIN PASSWORD [STOP]
//                                                          the listing and creation passes of a CSV
//                                                          list of remote update files (issue); with
//                                                          STOP "staged=N" it prints "staged" after
//                                                          the Nth file, with "renamed=K" it prints
//                                                          "renamed" after the commit, once K files
//                                                          have their names, and waits there to be
//                                                          killed; "update" makes it an update list;
//                                                          ",midnight" after a stop runs the passes on
//                                                          a clock that turns to the next day as the
//                                                          second line's user is written
//   kill_child remote-check DB CHECKDIR ADMIN PASSWORD [STOP]
//                                                          the status check of every pending user
//                                                          against a local check folder; with STOP
//                                                          "taken=K" it prints "taken" once K status
//                                                          files are taken (before the commit), with
//                                                          "deleted=K" it prints "deleted" after the
//                                                          commit, once K status files are deleted, and
//                                                          waits there to be killed; at its end it
//                                                          prints "<confirmed> <failed> <not yet>"
// and the second program on a database file of the two-writer tests:
//   kill_child open DB                                     opens it; prints the message of a refusal
//   kill_child register DB PREFIX COUNT                    registers users PREFIX0.. one write each,
//                                                          once a line comes on its input
//   kill_child merge INPUT.csv DB ADMIN PASSWORD [STOP]    a datashift merge
//   kill_child import DB INPUT.csv [STOP]                  tokendesk's import of a CSV file; prints at its
//                                                          end "<stored> <refused>"
// where STOP "hold" prints "holding" as the run prepares its first write of a
// user (inside its batch, holding the write lock) and "begin" prints
// "beginning" as it prepares the statement that takes the lock; either waits
// there for a line on its input.
// It prints "ready" once the work is about to start; remote-list prints at
// its end what its two passes did with the leftovers of a killed one:
// "<named> <removed> <kept>".

#include "bulk/import_run.h"
#include "card/qdv/startup_login.h"
#include "card/records/kav_card_progress.h"
#include "core/binding/kav_first.h"
#include "core/binding/kav_lib.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_area_catalogue.h"
#include "datashift/conversion_exec.h"
#include "platform/registry.h"
#include "tests/kill/child/registration.h"
#include "remote/remote_check.h"
#include "remote/rovex_run.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

using namespace kav;

// Prints the word and waits for the kill that the test sends on it.
void StopHere(const char* word)
{
    std::puts(word);
    std::fflush(stdout);
    char line[8];
    (void)std::fgets(line, sizeof line, stdin);  // the kill comes first
}

// The renames of staged files that, once armed, come before the stop: -1
// for none.
int g_renamesBeforeStop = -1;
// The same for the status files a check takes and for the taken files it deletes.
int g_takesBeforeStop = -1;
int g_deletionsBeforeStop = -1;

// Counts a call down and stops at zero.
void CountDown(int& before, const char* word)
{
    if (before >= 0 && before-- == 0) {
        StopHere(word);
    }
}

}  // namespace

// Stands in for the C library's rename in this program: a staged file gets
// its final name only after its batch committed, so the stop armed by the
// creation pass's first file lands between the commit and the renames.
extern "C" int rename(const char* from, const char* to)
{
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    if (QByteArray(from).endsWith(".uncommitted")) {
        CountDown(g_renamesBeforeStop, "renamed");
    }
    return real(from, to);
}

// A check takes a status file by renaming it within the check folder.
extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    using Rename = int (*)(int, const char*, int, const char*, unsigned);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
    if (QByteArray(from).endsWith(".log")) {
        CountDown(g_takesBeforeStop, "taken");
    }
    return real(fromDir, from, toDir, to, flags);
}

// And deletes what it took (or a status file it could not take) once its
// batch has committed.
extern "C" int unlink(const char* path)
{
    using Unlink = int (*)(const char*);
    static const auto real = reinterpret_cast<Unlink>(dlsym(RTLD_NEXT, "unlink"));
    if (QByteArray(path).endsWith(".consumed") || QByteArray(path).endsWith(".log")) {
        CountDown(g_deletionsBeforeStop, "deleted");
    }
    return real(path);
}

namespace {

// The statement a stop of the two-writer tests waits at, and the word it prints.
const char* g_stopStatement = nullptr;
const char* g_stopWord = nullptr;

void ArmStatementStop(const QString& stop)
{
    if (stop == QLatin1String("hold")) {
        g_stopStatement = "INSERT INTO user_tbl";
        g_stopWord = "holding";
    } else if (stop == QLatin1String("begin")) {
        g_stopStatement = "BEGIN IMMEDIATE";
        g_stopWord = "beginning";
    }
}

}  // namespace

// The database layer prepares each statement the first time a connection runs
// it: an armed stop waits at the first of its kind.
extern "C" int sqlite3_prepare_v2(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** stmt, const char** tail)
{
    using Prepare = int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**);
    static const auto real = reinterpret_cast<Prepare>(dlsym(RTLD_NEXT, "sqlite3_prepare_v2"));
    if (g_stopStatement != nullptr && QByteArray(sql, bytes).startsWith(g_stopStatement)) {
        g_stopStatement = nullptr;
        StopHere(g_stopWord);
    }
    return real(db, sql, bytes, stmt, tail);
}

namespace {

// N of a stop "WORD=N"; -1 for another stop.
int StopValue(const QString& stop, const char* word)
{
    const QString prefix = QString::fromLatin1(word) + u'=';
    return stop.startsWith(prefix) ? stop.mid(prefix.size()).toInt() : -1;
}

struct QuietProgress : CardProgress {
    void SetWaitText(const QString&) override {}
    void PumpMessages() override {}
};

// Logged in, with the database open for the remote commands.
bool OpenForRemote(const QStringList& args)
{
    if (!LoadAllKavDlls() || !RunStartupLogin(args[2], args[3]).ok) {
        return false;
    }
    gDBPath = args[0];
    gDataFolder = QFileInfo(args[0]).absolutePath();
    TKavResult result;
    QString message;
    return OpenDB(result, gDBVersion, message) == kDbOk;
}

int CheckRemoteStatus(const QStringList& args)
{
    if ((args.size() != 4 && args.size() != 5) || !OpenForRemote(args)) {
        return 3;
    }
    QuietProgress progress;
    SetCardProgress(&progress);
    TRemoteDataList list;
    QString error;
    if (!GetRemoteUserList(list, true, error)) {
        return 3;
    }
    RemoteRunSettings settings;
    settings.command = kRemoteCheckCommand;
    settings.folderMode = kRemoteModeLocal;
    settings.path = args[1];
    struct QuietView : RemoteRunView {
        void SetWaitText(const QString&) override {}
        void SetProgressText(const QString&) override {}
        void RowChanged(int) override {}
    } view;
    std::puts("ready");
    std::fflush(stdout);
    g_takesBeforeStop = StopValue(args.value(4), "taken");
    g_deletionsBeforeStop = StopValue(args.value(4), "deleted");
    const RemoteRunResult run = ExecuteRemoteRun(list, settings, view);
    SetCardProgress(nullptr);
    int outcomes[3] = {};
    for (int i = 0; i < list.Count(); ++i) {
        const QString& status = list.Get(i).FDataStatus;
        ++outcomes[status == remote_text::kDone ? 0 : status.startsWith(remote_text::kFailed) ? 1 : 2];
    }
    std::printf("%d %d %d\n", outcomes[0], outcomes[1], outcomes[2]);
    return run.failed ? 1 : 0;
}

int CreateRemoteList(const QStringList& args)
{
    if ((args.size() != 4 && args.size() != 5) || !OpenForRemote(args)) {
        return 3;
    }
    const QStringList stops = args.value(4).split(u',');
    const QString stop = stops.first();
    std::optional<ScopedClock> clock;
    if (stops.contains(QLatin1String("midnight"))) {
        clock.emplace(QDateTime(QDate(2029, 12, 31), QTime(23, 59, 59)));
    }
    const int stopAt = StopValue(stop, "staged");
    const int renamesBeforeStop = StopValue(stop, "renamed");
    const RovexMode mode = stop == QLatin1String("update") ? RovexMode::Update : RovexMode::Issue;
    gRemoteMode = true;
    QuietProgress progress;
    SetCardProgress(&progress);
    struct QuietView : RovexRunView {
        int stopAt = -1;
        int renamesBeforeStop = -1;
        void LinesCounted(int) override {}
        void FilesCounted(int files) override
        {
            if (files == 1) {
                // Past the leftovers of earlier passes: the renames to come are the commit's.
                g_renamesBeforeStop = renamesBeforeStop;
            }
            if (files == stopAt) {
                StopHere("staged");
            }
        }
        // Between the check of the second line's user and the writing of its file.
        void ShowRow(int row) override
        {
            if (clock != nullptr && *clock && row == 1) {
                clock->reset();
                clock->emplace(QDateTime(QDate(2030, 1, 1), QTime(0, 0, 1)));
            }
        }
        void RowChanged(int) override {}
        void PumpMessages() override {}
        std::optional<ScopedClock>* clock = nullptr;
    } view;
    view.clock = &clock;
    TRovexDataList rows;
    const RovexListing listing = ListRovexFile(mode, false, args[1], rows, view);
    if (!listing.error.isEmpty()) {
        return 3;
    }
    const auto say = [&listing](const StagedLeftovers& created) {
        std::printf("%d %d %d\n", int(listing.leftovers.finished + created.finished),
                    int(listing.leftovers.removed + created.removed),
                    int(listing.leftovers.kept.size() + created.kept.size()));
    };
    if (!listing.ok) {
        say({});  // nothing left to issue
        return 0;
    }
    RovexRunInput input;
    input.mode = mode;
    input.path = args[1];
    input.start = QDate(2030, 1, 1);
    input.days = QStringLiteral("7");
    std::strcpy(input.issuer, "issuer01");
    std::strcpy(input.owner, "owner001");
    std::puts("ready");
    std::fflush(stdout);
    view.stopAt = stopAt;
    view.renamesBeforeStop = renamesBeforeStop;
    const RovexCreation creation = CreateRemoteFiles(input, rows, view);
    SetCardProgress(nullptr);
    say(creation.leftovers);
    return creation.error.isEmpty() ? 0 : 1;
}

void Say(const QString& text)
{
    std::puts(text.toUtf8().constData());
    std::fflush(stdout);
}

bool Open(const QString& path)
{
    gDBPath = path;
    TKavResult result;
    QString message;
    if (OpenDB(result, gDBVersion, message) != kDbOk) {
        Say(message);
        return false;
    }
    return true;
}

int RegisterUsers(const QStringList& args)
{
    std::memcpy(gQdvNo, "12345", 6);
    std::memcpy(gStartupKeyId, "STARTKEY", 8);
    if (args.size() != 3 || !LoadKavDll(QStringLiteral("KAVQDV32.DLL")) || !Open(args[0])) {
        return 3;
    }
    Say(QStringLiteral("ready"));
    // Both programs have the file open before either writes.
    char go[8] = {};
    if (!std::fgets(go, sizeof go, stdin)) {
        return 3;
    }
    const int count = args[2].toInt();
    for (int n = 0; n < count; ++n) {
        // The other program may hold the file for longer than the wait of one write.
        int tries = 0;
        QString message;
        while (test::RegisterUser(args[1] + QString::number(n), message) != kDbOk) {
            if (++tries == 20) {
                return 1;
            }
            QThread::msleep(10);
        }
    }
    return 0;
}

// tokendesk's import into DB, with the file opened and its area names read
// as the main window does: DB INPUT.csv [STOP].
int Import(const QStringList& args)
{
    std::memcpy(gQdvNo, "12345", 6);
    std::memcpy(gStartupKeyId, "STARTKEY", 8);
    QString message;
    if ((args.size() != 2 && args.size() != 3) || !LoadKavDll(QStringLiteral("KAVQDV32.DLL")) || !Open(args[0]) ||
        !LoadAreaNameList(message)) {
        return 3;
    }
    gDataFolder = QFileInfo(args[0]).absolutePath();
    Say(QStringLiteral("ready"));
    ArmStatementStop(args.value(2));
    ImportProgress progress;
    const ImportOutcome outcome = ImportUserFile(206, args[1], QDate(2026, 3, 1), progress);
    std::printf("%d %d\n", outcome.stored, outcome.refused);
    return outcome.ok ? 0 : 1;
}

// A new database (convert) or a merge into one: INPUT.csv DB ADMIN PASSWORD [STOP].
int Convert(const QStringList& args, bool newDb)
{
    if ((args.size() != 4 && (newDb || args.size() != 5)) || !LoadKavDll(QStringLiteral("KAVQDV32.DLL")) ||
        !RunStartupLogin(args[2], args[3]).ok) {
        return 3;
    }
    Say(QStringLiteral("ready"));
    ArmStatementStop(args.value(4));
    datashift::ConversionProgress progress;
    const datashift::InputPaths paths{args[0], newDb, newDb ? args[1] : QString(), newDb ? QString() : args[1]};
    const auto outcome = datashift::ExecuteConversion(paths, {}, progress);
    if (!outcome.completed) {
        Say(outcome.error);
    }
    return outcome.completed ? 0 : 1;
}

int WriteRegistry(const QStringList& args)
{
    using namespace kav::platform;
    if (args.size() != 1) {
        return 3;
    }
    const Registry registry(args[0]);
    std::puts("ready");
    std::fflush(stdout);
    for (quint32 n = 0;; ++n) {
        RegistryKey key;
        if (!registry.CreateKey(QStringLiteral("SOFTWARE\\Kill\\K%1").arg(n % 7), 0, &key) ||
            !key.WriteString(QStringLiteral("V%1").arg(n % 13), QString(int(n % 50), u'x')) ||
            !key.WriteDword(QStringLiteral("N"), n)) {
            return 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kav::ScopedRecordingUi ui;  // no one answers: the work must not ask
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        return 2;
    }
    const QString mode = args.takeFirst();
    if (mode == QLatin1String("convert")) {
        return Convert(args, true);
    }
    if (mode == QLatin1String("registry")) {
        return WriteRegistry(args);
    }
    if (mode == QLatin1String("remote-list")) {
        return CreateRemoteList(args);
    }
    if (mode == QLatin1String("remote-check")) {
        return CheckRemoteStatus(args);
    }
    if (mode == QLatin1String("open")) {
        return args.size() == 1 && LoadKavDll(QStringLiteral("KAVQDV32.DLL")) && Open(args[0]) ? 0 : 1;
    }
    if (mode == QLatin1String("register")) {
        return RegisterUsers(args);
    }
    if (mode == QLatin1String("merge")) {
        return Convert(args, false);
    }
    if (mode == QLatin1String("import")) {
        return Import(args);
    }
    return 2;
}
