// A conversion, the registry writer, the creation pass of remote update
// files and the status check killed (SIGKILL) at several points in a child
// process: what they leave must be whole, and the next run must finish it.

#include "core/binding/kav_lib.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_file_hold.h"
#include "core/db/kav_sqlite.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"
#include "platform/reg_document.h"
#include "platform/registry.h"
#include "remote/remote_status_file.h"
#include "tests/kill/child_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstring>

namespace kav::test {
namespace {

// Starts the child on the device folder.
void StartChild(QProcess& child, const QStringList& args, const QString& deviceDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAV_DEVICE_DIR"), deviceDir);
    child.setProcessEnvironment(env);
    child.start(ChildPath(), args);
    EXPECT_TRUE(child.waitForStarted(10000));
}

void Kill(QProcess& child)
{
    // A child that has ended has no id: kill(0) would hit this test's own process group.
    if (const qint64 pid = child.processId(); pid > 0) {
        ::kill(pid_t(pid), SIGKILL);
    }
    child.waitForFinished(10000);
}

// Starts the child, waits until it is at work plus the delay, and kills it.
// False when the child ended on its own before the kill.
bool RunAndKill(const QStringList& args, int delayMs, const QString& deviceDir)
{
    QProcess child;
    StartChild(child, args, deviceDir);
    EXPECT_TRUE(child.waitForReadyRead(30000)) << "child never got ready: " << child.readAllStandardError().toStdString();
    QThread::msleep(static_cast<unsigned long>(delayMs));
    const bool running = child.state() == QProcess::Running;
    Kill(child);
    return running;
}

// Starts the child and kills it once it says the word and waits. False when
// it ended without saying so.
bool KillWhenSaid(const QStringList& args, const QByteArray& word, const QString& deviceDir)
{
    QProcess child;
    StartChild(child, args, deviceDir);
    bool said = false;
    while (!said && child.state() == QProcess::Running && child.waitForReadyRead(60000)) {
        while (child.canReadLine()) {
            said = said || child.readLine().trimmed() == word;
        }
    }
    Kill(child);
    return said;
}

// Every stored user has its area and history rows, no area row is without
// its user, and the counters are not behind the largest ids.
void ExpectWholeDatabase(const QString& path)
{
    SqliteDb db;
    ASSERT_TRUE(db.Open(path)) << db.LastError().toStdString();
    {
        SqlStatementRef check = db.Query(QStringLiteral("PRAGMA integrity_check"));
        ASSERT_EQ(check->Next(), SqliteStatement::Step::Row);
        EXPECT_EQ(check->Text(0), QStringLiteral("ok"));
    }
    struct Area {
        const char* table;
        const char* id;
        QString userColumns;
    };
    const Area areas[] = {
        {"std_tbl", "std_auto", "std1_auto,std2_auto,std3_auto,std4_auto"},
        {"logon_tbl", "logon_auto", "logon_auto"},
        {"uarea_tbl", "uarea_auto", "uarea_auto"},
        {"ext_tbl", "ext_auto", "ext1_auto,ext2_auto,ext3_auto"},
    };
    for (const Area& area : areas) {
        for (const QString& column : area.userColumns.split(u',')) {
            EXPECT_EQ(One(db, QStringLiteral("SELECT count(*) FROM user_tbl u WHERE u.%1<>0 AND NOT EXISTS "
                                             "(SELECT 1 FROM %2 a WHERE a.%3=u.%1)")
                                  .arg(column, area.table, area.id)),
                      0)
                << "user without its " << area.table << " row (" << column.toStdString() << ")";
        }
        QStringList refs;
        for (const QString& column : area.userColumns.split(u',')) {
            refs << QStringLiteral("u.%1=a.%2").arg(column, area.id);
        }
        EXPECT_EQ(One(db, QStringLiteral("SELECT count(*) FROM %1 a WHERE NOT EXISTS "
                                         "(SELECT 1 FROM user_tbl u WHERE %2)")
                              .arg(area.table, refs.join(QStringLiteral(" OR ")))),
                  0)
            << "orphaned row in " << area.table;
        EXPECT_GE(One(db, QStringLiteral("SELECT %1 FROM autono_tbl").arg(area.id)),
                  One(db, QStringLiteral("SELECT max(ifnull((SELECT max(%1) FROM %2),0),ifnull((SELECT max(%1) FROM "
                                         "%2_log),0))")
                              .arg(area.id, area.table)))
            << "counter behind in " << area.table;
    }
    EXPECT_GE(One(db, QStringLiteral("SELECT user_auto FROM autono_tbl")),
              One(db, QStringLiteral("SELECT ifnull(max(user_auto),0) FROM user_tbl")));
    // A user with a serial and areas came with its history rows.
    EXPECT_EQ(One(db, QStringLiteral("SELECT count(*) FROM user_tbl u WHERE u.issue_status=10 AND NOT EXISTS "
                                     "(SELECT 1 FROM user_tbl_log l WHERE l.user_auto=u.user_auto)")),
              0);
}

TEST(KillTest, AConversionKilledAtAnyPointLeavesAWholeDatabaseOrNone)
{
    TempWorld world;
    const QString devices = world.DeviceDir();
    ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    ASSERT_EQ(KavSimAddAdmin("ZURIV001", "pass0001"), KAV_SIM_OK);
    const QString input = ConversionInput(world.File(QStringLiteral("users.csv")), 3000);
    int killedMidRun = 0;
    for (const int delayMs : {0, 40, 150, 400, 1000, 2500}) {
        const QString db = world.File(QStringLiteral("killed%1.kvdb").arg(delayMs));
        killedMidRun += RunAndKill({QStringLiteral("convert"), input, db, QStringLiteral("ZURIV001"),
                                    QStringLiteral("pass0001")},
                                   delayMs, devices);
        if (QFile::exists(db)) {
            SCOPED_TRACE(delayMs);
            ExpectWholeDatabase(db);
        }
    }
    EXPECT_GT(killedMidRun, 0) << "every run ended before its kill: make the input longer";
}

// Users registered with a serial number and no card yet, and the CSV list
// that issues standard area 1 to each by remote update file.
QString RemoteListSetUp(const QString& dbPath, const QString& listPath, int users)
{
    EXPECT_TRUE(LoadKavDll(QStringLiteral("KAVQDV32.DLL")));
    std::memcpy(gQdvNo, "12345", 6);
    gDBPath = dbPath;
    TKavVersionRow version;
    QString message;
    EXPECT_TRUE(CreateAndOpenDatabase(version, message, "40")) << message.toStdString();
    QByteArray list;
    for (int n = 0; n < users; ++n) {
        const QString name = QStringLiteral("user%1").arg(n);
        const QString serial = QStringLiteral("%1").arg(0xA000 + n, 16, 16, QLatin1Char('0')).toUpper();
        ClearCurrentUserRecords();
        CommandCode = 201;
        gUserIssueStatus = 0;
        gAreaTaskCodes.fill(300);
        EXPECT_TRUE(SetUserRowForOp(name, serial, message)) << message.toStdString();
        EXPECT_EQ(WriteCurrentUser(message), kDbOk) << message.toStdString();
        QStringList items(51);
        items[0] = serial;
        items[1] = name;
        const char* std1[] = {"Door-A", "SUB00001", "OP01", "20301231", "110000000", "0"};
        for (int i = 0; i < 6; ++i) {
            items[2 + i] = QString::fromLatin1(std1[i]);
        }
        for (int i = 47; i <= 50; ++i) {
            items[i] = QStringLiteral("1");
        }
        list += items.join(u',').toLatin1() + "\r\n";
    }
    EXPECT_TRUE(WriteAll(listPath, list));
    ReleaseDbFile();  // the child opens it
    gDBPath.clear();
    FreeKavDll(QStringLiteral("KAVQDV32.DLL"));
    return listPath;
}

// The simulated QDV with its administrator, the register at db with users
// to issue, and the CSV list that issues them.
QString RemoteWorld(TempWorld& world, const QString& db, int users)
{
    EXPECT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    EXPECT_EQ(KavSimAddAdmin("ZURIV001", "pass0001"), KAV_SIM_OK);
    return RemoteListSetUp(db, world.File(QStringLiteral("list.csv")), users);
}

// The child's arguments for a remote command (remote-list, remote-check) on
// the register db with the list or folder at path.
QStringList RemoteArgs(const char* mode, const QString& db, const QString& path)
{
    return {QString::fromLatin1(mode), db, path, QStringLiteral("ZURIV001"), QStringLiteral("pass0001")};
}

// What a killed creation pass left in the folder, checked against the
// register: every file under its final name belongs to a user whose pending
// row was committed on the file's day; the number of files, and of the
// leftovers with and without such a row.
struct RemoteFolder {
    int files = 0;
    int committedLeftovers = 0;
    int otherLeftovers = 0;
};
RemoteFolder ExpectOnlyCommittedFiles(const QString& dbPath, const QString& folder)
{
    SqliteDb db;
    EXPECT_TRUE(db.Open(dbPath));
    RemoteFolder seen;
    for (QString name : QDir(folder).entryList(QDir::Files)) {
        const bool leftover = name.endsWith(QStringLiteral(".uncommitted"));
        name = name.section(u'.', 0, 0);  // "KD-user-serial-yyyymmdd(start-end)"
        const QString ymd = name.section(u'-', 3, 3).left(8);
        int64_t pending = 0;
        EXPECT_TRUE(db.QueryInt(QStringLiteral("SELECT count(*) FROM user_tbl WHERE kav_username=:n AND serialno=:s "
                                               "AND issue_status=90 AND replace(substr(data_date,1,10),'-','')=:d"),
                                pending,
                                SqlParams()
                                    .Text(":n", name.section(u'-', 1, 1))
                                    .Text(":s", name.section(u'-', 2, 2))
                                    .Text(":d", ymd)));
        if (leftover) {
            ++(pending == 1 ? seen.committedLeftovers : seen.otherLeftovers);
            continue;
        }
        ++seen.files;
        EXPECT_EQ(pending, 1) << name.toStdString() << " applies to a card while the register forgot it";
    }
    return seen;
}

int64_t PendingUsers(const QString& dbPath)
{
    SqliteDb db;
    EXPECT_TRUE(db.Open(dbPath));
    return One(db, QStringLiteral("SELECT count(*) FROM user_tbl WHERE issue_status=90"));
}

// The next pass after a kill: it names the files of the users the killed one
// committed, removes the other leftovers, says how many of each, and writes
// the rest. Every user then is pending with its file.
void ExpectTheNextPassFinishes(const QStringList& args, const QString& deviceDir, const QString& db,
                               const QString& folder, int users)
{
    const RemoteFolder before = ExpectOnlyCommittedFiles(db, folder);
    QProcess child;
    StartChild(child, args, deviceDir);
    ASSERT_TRUE(child.waitForFinished(120000));
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    const QList<QByteArray> said = child.readAllStandardOutput().trimmed().split('\n').last().split(' ');
    ASSERT_EQ(said.size(), 3);
    EXPECT_EQ(said[0].toInt(), before.committedLeftovers) << "named";
    EXPECT_EQ(said[1].toInt(), before.otherLeftovers) << "removed";
    EXPECT_EQ(said[2].toInt(), 0) << "kept";
    const RemoteFolder after = ExpectOnlyCommittedFiles(db, folder);
    EXPECT_EQ(after.committedLeftovers + after.otherLeftovers, 0);
    EXPECT_EQ(after.files, users);
    EXPECT_EQ(PendingUsers(db), users);
}

TEST(KillTest, CreatingRemoteUpdateFilesKilledAtAnyPointLeavesNoFileWithoutItsRow)
{
    constexpr int kUsers = 300;
    TempWorld world;
    const QString fresh = world.File(QStringLiteral("fresh.kvdb"));
    const QString list = RemoteWorld(world, fresh, kUsers);
    // Each case on its own copy of the register, with its own folder beside it.
    int cases = 0;
    const auto site = [&] {
        const QString dir = world.File(QStringLiteral("site%1").arg(++cases));
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString db = QDir(dir).filePath(QStringLiteral("site.kvdb"));
        EXPECT_TRUE(QFile::copy(fresh, db));
        return db;
    };
    const auto args = [&](const QString& db) { return RemoteArgs("remote-list", db, list); };
    const auto folderOf = [](const QString& db) {
        return QFileInfo(db).dir().filePath(QStringLiteral("Remote Files"));
    };

    // Killed where the pass says it is: after its first file, halfway, and
    // with every file written but the batch not yet committed; then after the
    // commit, before the first file has its name, after one and halfway.
    struct Stop {
        const char* at;
        const char* word;
        int files;      // under their final names after the kill
        int leftovers;  // under temporary names
        bool committed;
    };
    const Stop stops[] = {
        {"staged=1", "staged", 0, 1, false},       {"staged=150", "staged", 0, 150, false},
        {"staged=300", "staged", 0, 300, false},   {"renamed=0", "renamed", 0, 300, true},
        {"renamed=1", "renamed", 1, 299, true},    {"renamed=150", "renamed", 150, 150, true},
        // A pass that crossed midnight, killed after its commit.
        {"renamed=0,midnight", "renamed", 0, 300, true},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.at);
        const QString db = site();
        ASSERT_TRUE(KillWhenSaid(args(db) + QStringList{QString::fromLatin1(stop.at)}, stop.word, world.DeviceDir()));
        const RemoteFolder left = ExpectOnlyCommittedFiles(db, folderOf(db));
        EXPECT_EQ(left.files, stop.files);
        EXPECT_EQ(stop.committed ? left.committedLeftovers : left.otherLeftovers, stop.leftovers);
        EXPECT_EQ(stop.committed ? left.otherLeftovers : left.committedLeftovers, 0);
        EXPECT_EQ(PendingUsers(db), stop.committed ? kUsers : 0);
        ExpectTheNextPassFinishes(args(db), world.DeviceDir(), db, folderOf(db), kUsers);
    }
    // And at moments the clock picks: wherever they land, the same holds.
    for (const int delayMs : {30, 300, 700}) {
        SCOPED_TRACE(delayMs);
        const QString db = site();
        (void)RunAndKill(args(db), delayMs, world.DeviceDir());
        (void)ExpectOnlyCommittedFiles(db, folderOf(db));
        ExpectTheNextPassFinishes(args(db), world.DeviceDir(), db, folderOf(db), kUsers);
    }
}

// Runs the child to its end; the numbers of its last line.
QList<int> RunToEnd(const QStringList& args, const QString& deviceDir)
{
    QProcess child;
    StartChild(child, args, deviceDir);
    EXPECT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    QList<int> numbers;
    for (const QByteArray& n : child.readAllStandardOutput().trimmed().split('\n').last().split(' ')) {
        numbers << n.toInt();
    }
    return numbers;
}

// The users with a pending row, and those whose newest row is confirmed.
struct UserStates {
    int64_t pending = 0;
    int64_t confirmed = 0;
};
UserStates States(const QString& dbPath)
{
    SqliteDb db;
    EXPECT_TRUE(db.Open(dbPath));
    return {One(db, QStringLiteral("SELECT count(*) FROM user_tbl WHERE issue_status=90")),
            One(db, QStringLiteral("SELECT count(*) FROM user_tbl u WHERE issue_status=10 AND NOT EXISTS "
                                   "(SELECT 1 FROM user_tbl p WHERE p.kav_username=u.kav_username AND "
                                   "p.issue_status=90)"))};
}

TEST(KillTest, AStatusCheckKilledAtAnyPointLeavesNoFileThatSettlesAnotherUpdate)
{
    constexpr int kUsers = 20;
    TempWorld world;
    const QString pending = world.File(QStringLiteral("pending.kvdb"));
    const QString list = RemoteWorld(world, pending, kUsers);
    // Every user pending with its update file, and applied at the user's PC.
    ASSERT_EQ(RunToEnd(RemoteArgs("remote-list", pending, list), world.DeviceDir()).value(0), 0);
    QMap<QString, QByteArray> statusFiles;
    for (const QString& name : QDir(world.File(QStringLiteral("Remote Files"))).entryList(QDir::Files)) {
        QByteArray content;
        QString error;
        ASSERT_TRUE(EncipherStatusFile(name.section(u'-', 1, 1), StatusRecord{}, content, error)) << error.toStdString();
        statusFiles.insert(name.chopped(4) + QStringLiteral(".log"), content);
    }
    ASSERT_EQ(statusFiles.size(), kUsers);
    // The same users updated again: another operator id.
    const QString updates = world.File(QStringLiteral("updates.csv"));
    ASSERT_TRUE(WriteAll(updates, ReadAll(list).replace(",OP01,", ",OP02,")));

    int cases = 0;
    const auto check = [&](const QString& at, const QByteArray& word, int delayMs) {
        SCOPED_TRACE(at.toStdString());
        const QString dir = world.File(QStringLiteral("site%1").arg(++cases));
        const QString db = QDir(dir).filePath(QStringLiteral("site.kvdb"));
        const QString folder = QDir(dir).filePath(QStringLiteral("check"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::copy(pending, db));
        for (auto it = statusFiles.cbegin(); it != statusFiles.cend(); ++it) {
            ASSERT_TRUE(WriteAll(QDir(folder).filePath(it.key()), it.value()));
        }
        const QStringList args = RemoteArgs("remote-check", db, folder);
        if (word.isEmpty()) {
            (void)RunAndKill(args, delayMs, world.DeviceDir());
        } else {
            ASSERT_TRUE(KillWhenSaid(args + QStringList{at}, word, world.DeviceDir()));
        }
        // What the killed check stored; every status file left under its own
        // name still belongs to a pending row.
        const UserStates killed = States(db);
        EXPECT_EQ(killed.pending + killed.confirmed, kUsers);
        const QStringList logs = QDir(folder).entryList({QStringLiteral("*.log")}, QDir::Files);
        EXPECT_LE(logs.size(), killed.pending);
        // A new update, the same day, of every user whose outcome was stored,
        // and a check before any of them is applied.
        (void)RunToEnd(RemoteArgs("remote-list", db, updates) + QStringList{QStringLiteral("update")},
                       world.DeviceDir());
        const QList<int> outcomes = RunToEnd(args, world.DeviceDir());
        ASSERT_EQ(outcomes.size(), 3);
        EXPECT_EQ(outcomes[0], killed.pending) << "confirmed: only the rows the status files belong to";
        EXPECT_EQ(outcomes[1], 0);
        EXPECT_EQ(outcomes[2], killed.confirmed) << "the new updates stay not yet applied";
        const UserStates after = States(db);
        EXPECT_EQ(after.pending, killed.confirmed);
        EXPECT_EQ(after.confirmed, killed.pending);
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty()) << QDir(folder).entryList(QDir::Files).join(u' ').toStdString();
    };
    // Killed before the commit with some files taken; after the commit before
    // the first taken file is deleted, and after some are.
    check(QStringLiteral("taken=5"), "taken", 0);
    check(QStringLiteral("deleted=0"), "deleted", 0);
    check(QStringLiteral("deleted=7"), "deleted", 0);
    // And where the clock puts the kill.
    for (const int delayMs : {20, 200, 600}) {
        check(QStringLiteral("%1 ms").arg(delayMs), QByteArray(), delayMs);
    }
}

TEST(KillTest, ARegistryWriterKilledAtAnyPointLeavesAFileThatParses)
{
    TempWorld world;
    const QString file = world.File(QStringLiteral("registry.reg"));
    for (const int delayMs : {0, 5, 20, 60, 150, 400}) {
        ASSERT_TRUE(RunAndKill({QStringLiteral("registry"), file}, delayMs, world.File(QStringLiteral("none"))));
        SCOPED_TRACE(delayMs);
        if (QFile::exists(file)) {
            QString error;
            EXPECT_TRUE(platform::RegDocument::Parse(ReadAll(file), file, &error)) << error.toStdString();
        }
        // The next writer clears what the killed one left.
        platform::RegistryKey key;
        ASSERT_TRUE(platform::Registry(file).CreateKey(QStringLiteral("SOFTWARE\\Kill\\After"), 0, &key).Ok());
        ASSERT_TRUE(key.WriteDword(QStringLiteral("N"), quint32(delayMs)).Ok());
        const QStringList left = QDir(world.Path()).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : left) {
            EXPECT_TRUE(name == QStringLiteral("registry.reg") || name.endsWith(QStringLiteral(".lock")))
                << "left behind: " << name.toStdString();
        }
    }
}

}  // namespace
}  // namespace kav::test
