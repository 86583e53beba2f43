// A conversion, the registry writer and the creation pass of remote update
// files killed (SIGKILL) at several points in a child process: what they
// leave must be whole.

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
#include "tests/kill/child_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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
    ::kill(pid_t(child.processId()), SIGKILL);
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
    ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    ASSERT_EQ(KavSimAddAdmin("ZURIV001", "pass0001"), KAV_SIM_OK);
    const QString fresh = world.File(QStringLiteral("fresh.kvdb"));
    const QString list = RemoteListSetUp(fresh, world.File(QStringLiteral("list.csv")), kUsers);
    // Each case on its own copy of the register, with its own folder beside it.
    int cases = 0;
    const auto site = [&] {
        const QString dir = world.File(QStringLiteral("site%1").arg(++cases));
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString db = QDir(dir).filePath(QStringLiteral("site.kvdb"));
        EXPECT_TRUE(QFile::copy(fresh, db));
        return db;
    };
    const auto args = [&](const QString& db) {
        return QStringList{QStringLiteral("remote-list"), db, list, QStringLiteral("ZURIV001"),
                           QStringLiteral("pass0001")};
    };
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
