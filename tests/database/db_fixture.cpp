#include "tests/database/db_fixture.h"

#include "core/db/kav_db_file.h"
#include "core/state/kav_global.h"
#include "core/binding/kav_lib.h"
#include "devices/kav_sim_control.h"

#include <QDir>

namespace kav::test {

void DbTest::SetUp()
{
    ASSERT_EQ(KavSimInitQdv("10001"), KAV_SIM_OK);
    if (!IsKavDllLoaded(QStringLiteral("KAVQDV32.DLL"))) {
        ASSERT_TRUE(LoadKavDll(QStringLiteral("KAVQDV32.DLL")));
    }
    dbPath = world.File(QStringLiteral("register.kvdb"));
    gDBPath = dbPath;
    gExcludeExtRegList.clear();
    gExcludeExtList.clear();
    gFixedGroupSet = false;
    gRemoteCopyDated = false;
}

void DbTest::TearDown()
{
    QString ignored;
    if (InBatchMode()) {
        (void)EndDBBatch(ignored);
    }
    gDBPath.clear();
}

TKavVersionRow DbTest::TestVersion()
{
    TKavVersionRow version;
    version.major = 1;
    version.minor = 0;
    version.release = 1;
    version.version_data.issuerPwFixed[0] = '1';
    std::memcpy(version.version_data.logonFormat, "40", 2);
    return version;
}

void DbTest::CreateDb()
{
    ASSERT_EQ(CreateNewDB(result, TestVersion(), message), kDbOk) << message.toStdString();
}

void DbTest::SwitchToOtherQdv()
{
    const QString other = world.File(QStringLiteral("other-devices"));
    QDir().mkpath(other);
    m_otherDevice = std::make_unique<ScopedEnv>("KAV_DEVICE_DIR", other);
    ASSERT_EQ(KavSimInitQdv("20002"), KAV_SIM_OK);
}

std::unique_ptr<SqliteDb> DbTest::Inspect(const QString& path)
{
    auto db = std::make_unique<SqliteDb>();
    EXPECT_TRUE(db->Open(path.isEmpty() ? dbPath : path)) << db->LastError().toStdString();
    return db;
}

void DbTest::Sql(const QString& statement)
{
    auto db = Inspect();
    ASSERT_TRUE(db->Exec(statement)) << statement.toStdString() << ": " << db->LastError().toStdString();
}

int64_t DbTest::SqlInt(const QString& query)
{
    auto db = Inspect();
    int64_t value = -1;
    EXPECT_TRUE(db->QueryInt(query, value)) << query.toStdString() << ": " << db->LastError().toStdString();
    return value;
}

}  // namespace kav::test
