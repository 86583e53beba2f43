// Two programs on one database file. The file's hold keeps a second program
// out whichever way it opens the file; and where two programs write it all the
// same (another account, another runtime folder), each write reads the id
// counters inside its own transaction, so no id is handed out twice and the
// counters never fall behind the largest ids.

#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_file.h"
#include "core/db/kav_db_file_hold.h"
#include "core/binding/kav_lib.h"
#include "core/state/kav_global.h"
#include "devices/kav_sim_control.h"
#include "platform/named_mutex.h"
#include "tests/kill/child_fixture.h"
#include "tests/support/test_support.h"
#include "tests/kill/child/registration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace kav::test {
namespace {

struct ChildRun {
    int exitCode = -1;
    QString out;
};

class WritersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
        ASSERT_EQ(KavSimAddAdmin("ZURIV001", "pass0001"), KAV_SIM_OK);
        ASSERT_TRUE(LoadKavDll(QStringLiteral("KAVQDV32.DLL")));
        std::memcpy(gQdvNo, "12345", 6);
        std::memcpy(gStartupKeyId, "STARTKEY", 8);
        m_db = m_world.File(QStringLiteral("site.kvdb"));
        gDBPath = m_db;
        TKavVersionRow version;
        ASSERT_TRUE(CreateAndOpenDatabase(version, m_message)) << m_message.toStdString();
    }
    void TearDown() override
    {
        ReleaseDbFile();
        FreeKavDll(QStringLiteral("KAVQDV32.DLL"));
    }

    // A child on the database; with a runtime folder of its own it runs as
    // another account would, where this program's hold is not seen.
    std::unique_ptr<QProcess> Start(const QStringList& args, const QString& runtime = QString())
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.isEmpty() ? platform::RuntimeDir() : runtime);
        child->setProcessEnvironment(env);
        child->start(ChildPath(), args);
        EXPECT_TRUE(child->waitForStarted(10000));
        return child;
    }
    static ChildRun Finish(QProcess& child)
    {
        EXPECT_TRUE(child.waitForFinished(120000));
        ChildRun run;
        run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        run.out = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
        return run;
    }
    ChildRun Run(const QStringList& args, const QString& runtime = QString())
    {
        return Finish(*Start(args, runtime));
    }
    // The last line a child printed: what an import says it stored and refused.
    static std::string Said(const ChildRun& run) { return run.out.section(u'\n', -1).toStdString(); }
    // Reads the child's lines up to the one that is word ("ready", a stop).
    static bool WaitForLine(QProcess& child, const QByteArray& word)
    {
        for (;;) {
            while (child.canReadLine()) {
                if (child.readLine().trimmed() == word) {
                    return true;
                }
            }
            if (!child.waitForReadyRead(60000)) {
                return false;
            }
        }
    }
    // The lines of an error file that begin with the message, and all its lines.
    static std::pair<int, int> ErrorLines(const QString& path, const QString& message)
    {
        const QByteArray start = *EncodeCodePage(message, kCodePageAnsi) + ',';
        int matching = 0;
        int all = 0;
        for (const QByteArray& line : ReadAll(path).split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            ++all;
            matching += line.startsWith(start) ? 1 : 0;
        }
        return {matching, all};
    }
    // A runtime folder of another account: a folder of its own.
    QString OtherRuntime(const QString& name)
    {
        const QString dir = m_world.File(name);
        EXPECT_TRUE(QDir().mkpath(dir));
        return dir;
    }

    // A user registered by this program, as tokendesk does it.
    static int Register(const QString& name)
    {
        QString message;
        const int rc = RegisterUser(name, message);
        EXPECT_EQ(rc, kDbOk) << message.toStdString();
        return rc;
    }

    int64_t One(const QString& sql)
    {
        SqliteDb db;
        EXPECT_TRUE(db.Open(m_db));
        return test::One(db, sql);
    }

    // Ids of a column that two users share.
    int64_t SharedIds(const char* column)
    {
        return One(QStringLiteral("SELECT count(*) FROM (SELECT %1 FROM user_tbl WHERE %1<>0 GROUP BY %1 "
                                  "HAVING count(DISTINCT kav_username)>1)")
                       .arg(QLatin1String(column)));
    }

    // No id is shared by two users, and each counter is at or above its
    // table's largest id.
    void ExpectUniqueIdsAndCounters()
    {
        for (const char* column : {"user_auto", "std1_auto", "logon_auto"}) {
            EXPECT_EQ(SharedIds(column), 0) << column << " handed out twice";
        }
        struct Table {
            const char* table;
            const char* id;
        };
        for (const Table& t : {Table{"user_tbl", "user_auto"}, Table{"std_tbl", "std_auto"},
                               Table{"logon_tbl", "logon_auto"}}) {
            EXPECT_GE(One(QStringLiteral("SELECT %1 FROM autono_tbl").arg(QLatin1String(t.id))),
                      One(QStringLiteral("SELECT max(ifnull((SELECT max(%1) FROM %2),0),ifnull((SELECT max(%1) "
                                         "FROM %2_log),0))")
                              .arg(QLatin1String(t.id), QLatin1String(t.table))))
                << "counter behind in " << t.table;
        }
    }

    TempWorld m_world;
    QString m_db;
    QString m_message;
};

TEST_F(WritersTest, AnOpenFileIsRefusedToAnotherProgramByAnyPathUntilItIsLetGo)
{
    const QString link = m_world.File(QStringLiteral("other-name.kvdb"));
    ASSERT_TRUE(QFile::link(m_db, link));
    const QString refused = QStringLiteral("このDBファイルは他のプログラムで使用中のため開けません。");
    for (const QString& path : {m_db, link}) {
        SCOPED_TRACE(path.toStdString());
        const ChildRun open = Run({QStringLiteral("open"), path});
        EXPECT_EQ(open.exitCode, 1);
        EXPECT_EQ(open.out, refused);
    }
    // A datashift merge into the file is refused the same way.
    const ChildRun merge = Run({QStringLiteral("merge"), ConversionInput(m_world.File(QStringLiteral("m.csv")), 3, QStringLiteral("m")),
                                m_db, QStringLiteral("ZURIV001"), QStringLiteral("pass0001")});
    EXPECT_EQ(merge.exitCode, 1);
    EXPECT_TRUE(merge.out.endsWith(refused)) << merge.out.toStdString();
    EXPECT_EQ(One(QStringLiteral("SELECT count(*) FROM user_tbl")), 0);

    ReleaseDbFile();
    EXPECT_EQ(Run({QStringLiteral("open"), link}).exitCode, 0);
}

TEST_F(WritersTest, TwoProgramsRegisteringAtOnceNeverHandOutAnIdTwice)
{
    ASSERT_EQ(Register(QStringLiteral("first")), kDbOk);
    ReleaseDbFile();
    constexpr int kEach = 120;
    auto a = Start({QStringLiteral("register"), m_db, QStringLiteral("a"), QString::number(kEach)},
                   OtherRuntime(QStringLiteral("run-a")));
    auto b = Start({QStringLiteral("register"), m_db, QStringLiteral("b"), QString::number(kEach)},
                   OtherRuntime(QStringLiteral("run-b")));
    for (QProcess* child : {a.get(), b.get()}) {
        ASSERT_TRUE(child->waitForReadyRead(30000));
        EXPECT_EQ(child->readLine().trimmed(), "ready");
    }
    a->write("go\n");
    b->write("go\n");
    const ChildRun ra = Finish(*a);
    const ChildRun rb = Finish(*b);
    EXPECT_EQ(ra.exitCode, 0) << ra.out.toStdString();
    EXPECT_EQ(rb.exitCode, 0) << rb.out.toStdString();
    EXPECT_EQ(One(QStringLiteral("SELECT count(*) FROM user_tbl")), 1 + 2 * kEach);
    ExpectUniqueIdsAndCounters();
}

// Two bulk runs of the same users at once, by programs that do not see each
// other's hold (two accounts, two PCs on a shared folder): tokendesk's import
// twice, a datashift merge and an import, an import and a datashift merge.
// The runs overlap by design: the first stops at its first user, holding the
// write lock; the second stops where it is about to take the lock; the first
// then commits, and the second goes on. It decides which of its users are new
// inside its own write transaction, so it refuses every one of them as
// registered and says so in its error file: each user once, each serial
// number and each area name once.
TEST_F(WritersTest, TwoBulkRunsOfTheSameUsersAtOnceStoreEachUserOnce)
{
    constexpr int kUsers = 300;
    const QString importFile = ImportInput(m_world.File(QStringLiteral("users.csv")), kUsers, QStringLiteral("u"));
    const QString mergeFile =
        ConversionInput(m_world.File(QStringLiteral("users-dt.csv")), kUsers, QStringLiteral("u"));
    // Users of the area names of the runs, registered before: the runs take the names as registered.
    const QString seedFile = ImportInput(m_world.File(QStringLiteral("seed.csv")), 5, QStringLiteral("seed"));
    const QString importRefusal = QStringLiteral("既に同じKavユーザー名が登録されています。");
    const QString mergeRefusal = QStringLiteral("すでに同じKavユーザー名が登録されています。");
    struct Case {
        const char* label;
        bool firstMerges;   // the first run is a datashift merge, else an import
        bool secondMerges;  // the same for the second
    };
    int site = 0;
    for (const Case& c : {Case{"import and import", false, false}, Case{"datashift merge and import", true, false},
                          Case{"import and datashift merge", false, true}}) {
        SCOPED_TRACE(c.label);
        ReleaseDbFile();
        m_db = m_world.File(QStringLiteral("site%1.kvdb").arg(++site));
        gDBPath = m_db;
        TKavVersionRow version;
        ASSERT_TRUE(CreateAndOpenDatabase(version, m_message)) << m_message.toStdString();
        ReleaseDbFile();
        ASSERT_EQ(Said(Run({QStringLiteral("import"), m_db, seedFile})), "5 0");
        const auto args = [&](bool merges, const char* stop) {
            return merges
                       ? QStringList{QStringLiteral("merge"),    mergeFile,          m_db, QStringLiteral("ZURIV001"),
                                     QStringLiteral("pass0001"), QLatin1String(stop)}
                       : QStringList{QStringLiteral("import"), m_db, importFile, QLatin1String(stop)};
        };
        QFile::remove(importFile + QStringLiteral(".err"));
        QFile::remove(mergeFile + QStringLiteral(".err"));
        auto first = Start(args(c.firstMerges, "hold"), OtherRuntime(QStringLiteral("run-first")));
        ASSERT_TRUE(WaitForLine(*first, "holding"));
        auto second = Start(args(c.secondMerges, "begin"), OtherRuntime(QStringLiteral("run-second")));
        ASSERT_TRUE(WaitForLine(*second, "beginning"));
        first->write("go\n");
        const ChildRun firstRun = Finish(*first);
        second->write("go\n");
        const ChildRun secondRun = Finish(*second);

        EXPECT_EQ(firstRun.exitCode, 0) << firstRun.out.toStdString();
        if (!c.firstMerges) {
            EXPECT_EQ(Said(firstRun), QStringLiteral("%1 0").arg(kUsers).toStdString());
        }
        // The second run stored nothing and says why of every line.
        if (c.secondMerges) {
            EXPECT_EQ(secondRun.exitCode, 1) << "a merge that stored nothing did not complete";
            EXPECT_EQ(ErrorLines(mergeFile + QStringLiteral(".err"), mergeRefusal), std::make_pair(kUsers, kUsers));
        } else {
            EXPECT_EQ(secondRun.exitCode, 0) << secondRun.out.toStdString();
            EXPECT_EQ(Said(secondRun), QStringLiteral("0 %1").arg(kUsers).toStdString());
            EXPECT_EQ(ErrorLines(importFile + QStringLiteral(".err"), importRefusal), std::make_pair(kUsers, kUsers));
        }
        EXPECT_EQ(One(QStringLiteral("SELECT count(DISTINCT user_auto) FROM user_tbl")), 5 + kUsers);
        EXPECT_EQ(One(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM user_tbl GROUP BY kav_username "
                                     "HAVING count(DISTINCT user_auto)>1)")),
                  0)
            << "a name stored for two users";
        EXPECT_EQ(One(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM user_tbl WHERE serialno<>'' GROUP BY "
                                     "serialno HAVING count(DISTINCT user_auto)>1)")),
                  0)
            << "a serial number stored for two users";
        EXPECT_EQ(One(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM areaname_tbl GROUP BY areaname HAVING "
                                     "count(*)>1)")),
                  0)
            << "an area name registered twice";
        ExpectUniqueIdsAndCounters();
    }
}

TEST_F(WritersTest, AProgramThatOpenedTheFileBeforeAnotherMergedIntoItHandsOutNewIds)
{
    ASSERT_EQ(Register(QStringLiteral("before")), kDbOk);
    // The merge runs as another account would: this program's hold does not stop it.
    const ChildRun merge =
        Run({QStringLiteral("merge"), ConversionInput(m_world.File(QStringLiteral("m.csv")), 40, QStringLiteral("merged")), m_db,
             QStringLiteral("ZURIV001"), QStringLiteral("pass0001")},
            OtherRuntime(QStringLiteral("run-merge")));
    ASSERT_EQ(merge.exitCode, 0) << merge.out.toStdString();
    ASSERT_EQ(One(QStringLiteral("SELECT count(*) FROM user_tbl")), 41);
    // This program still has the counters it read when it opened the file.
    ASSERT_EQ(Register(QStringLiteral("after")), kDbOk);
    EXPECT_GT(One(QStringLiteral("SELECT user_auto FROM user_tbl WHERE kav_username='after'")),
              One(QStringLiteral("SELECT max(user_auto) FROM user_tbl WHERE kav_username<>'after'")));
    ExpectUniqueIdsAndCounters();
}

}  // namespace
}  // namespace kav::test
