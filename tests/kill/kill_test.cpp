// A conversion and the registry writer killed (SIGKILL) at several points in a
// child process: what they leave must be whole.

#include "core/db/kav_sqlite.h"
#include "core/text/code_page.h"
#include "devices/kav_sim_control.h"
#include "platform/reg_document.h"
#include "platform/registry.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace kav::test {
namespace {

QString ChildPath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath() + QStringLiteral("/kill_child");
}

// Starts the child, waits until it is at work plus the delay, and kills it.
// False when the child ended on its own before the kill.
bool RunAndKill(const QStringList& args, int delayMs, const QString& deviceDir)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAV_DEVICE_DIR"), deviceDir);
    child.setProcessEnvironment(env);
    child.start(ChildPath(), args);
    EXPECT_TRUE(child.waitForStarted(10000));
    EXPECT_TRUE(child.waitForReadyRead(30000)) << "child never got ready: " << child.readAllStandardError().toStdString();
    QThread::msleep(static_cast<unsigned long>(delayMs));
    const bool running = child.state() == QProcess::Running;
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished(10000);
    return running;
}

int64_t One(SqliteDb& db, const QString& sql)
{
    int64_t value = -1;
    EXPECT_TRUE(db.QueryInt(sql, value)) << sql.toStdString() << ": " << db.LastError().toStdString();
    return value;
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

QString ConversionInput(const QString& path, int lines)
{
    QByteArray content;
    for (int n = 0; n < lines; ++n) {
        QStringList items(42);
        if (n % 2 == 0) {
            items[0] = QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0')).toUpper();
        }
        items[1] = QStringLiteral("user%1").arg(n);
        items[2] = QStringLiteral("AREA%1").arg(n % 5);
        items[3] = QStringLiteral("SC%1").arg(n % 5);
        items[4] = QStringLiteral("OP1");
        items[5] = QStringLiteral("20301231");
        items[6] = QStringLiteral("101010101");
        items[23] = QStringLiteral("secret");
        items[27] = QStringLiteral("user%1").arg(n);
        items[31] = QStringLiteral("20301231");
        items[35] = QStringLiteral("1");
        items[36] = QStringLiteral("0");
        items[37] = QStringLiteral("0");
        items[38] = QStringLiteral("1");
        content += *EncodeCodePage(items.join(u','), kCodePageAnsi) + "\r\n";
    }
    EXPECT_TRUE(WriteAll(path, content));
    return path;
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
