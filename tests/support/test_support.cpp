/*
 * Builds what a test needs around it: a fresh database, environment variables bound to a scope,
 * raw files, and databases the program must refuse. TempWorld points two variables at its own
 * folder through ScopedEnv, so code that reads them works inside that folder until the object
 * ends. MakeForeignDatabases writes its files through WriteAll or MakeDatabase, and
 * CommitStagedFiles runs one batch on a scratch database. Failures come back as false or are
 * recorded in the running test.
 */
#include "tests/support/test_support.h"
#include "tests/support/staged_files.h"

#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_file.h"
#include "core/db/kav_db_schema.h"
#include "core/db/kav_sqlite.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <cstring>

namespace kav::test {

bool CreateAndOpenDatabase(TKavVersionRow& version, QString& message, const char* logonFormat)
{
    TKavResult result;
    version = TKavVersionRow{};
    version.major = 1;
    version.release = 1;
    // The row was zeroed above and the copy stops one byte short, so a longer format is cut and
    // still ends in a zero.
    std::strncpy(version.version_data.logonFormat, logonFormat, sizeof version.version_data.logonFormat - 1);
    // OpenDB runs only after CreateNewDB returned 0; message then belongs to the step that failed.
    return CreateNewDB(result, version, message) == 0 && OpenDB(result, version, message) == 0;
}

void CommitStagedFiles(const QString& folder)
{
    const QString scratch = QDir(folder).filePath(QStringLiteral("commit.kvdb"));
    {
        // The inner block ends this connection before the batch below works on the same file.
        SqliteDb db;
        EXPECT_TRUE(db.Open(scratch, SqliteDb::OpenMode::Create));
        EXPECT_TRUE(db.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS autono_tbl(user_auto INTEGER,std_auto "
                                           "INTEGER,logon_auto INTEGER,uarea_auto INTEGER,ext_auto INTEGER)")));
    }
    const ScopedDbPath path(scratch);
    QString message;
    EXPECT_EQ(BeginDBBatch(message), 0) << message.toStdString();
    // The batch needs one item ended with true; this is the kept line that gives the staged files
    // their names.
    EXPECT_EQ(BeginBatchItem(message), 0);
    EXPECT_EQ(EndBatchItem(true, message), 0);
    EXPECT_EQ(EndDBBatch(message), 0);
}

ScopedEnv::ScopedEnv(const char* name, const QString& value) : m_name(name)
{
    // The value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) {
        m_old = old;
    }
    setenv(name, value.toLocal8Bit().constData(), 1);
}

ScopedEnv::~ScopedEnv()
{
    // An empty earlier value is set again as empty; only a variable that was absent is removed.
    if (m_old) {
        setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        unsetenv(m_name.c_str());
    }
}

// m_dir is declared first, so it exists when the paths are built and is removed only after both
// variables are restored.
TempWorld::TempWorld()
    : m_devices("KAV_DEVICE_DIR", m_dir.filePath("devices")),
      m_registry("KAV_REGISTRY", m_dir.filePath("registry.reg"))
{
    QDir().mkpath(DeviceDir());
}

// A file that cannot be opened reads as empty, just like a file of zero bytes.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

bool WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

namespace {

// Stops at the first statement that fails and records its SQL in the test.
bool MakeDatabase(const QString& path, const QStringList& statements)
{
    SqliteDb db;
    if (!db.Open(path, SqliteDb::OpenMode::Create)) {
        return false;
    }
    for (const QString& sql : statements) {
        if (!db.Exec(sql)) {
            ADD_FAILURE() << sql.toStdString();
            return false;
        }
    }
    return db.Close();
}

}  // namespace

QStringList MakeForeignDatabases(const QString& folder)
{
    QStringList paths;
    const auto add = [&](const QString& name, const QStringList& statements) {
        const QString path = QDir(folder).filePath(name + QStringLiteral(".kvdb"));
        // No statements means a file of zero bytes, which SQLite never wrote to.
        EXPECT_TRUE(statements.isEmpty() ? WriteAll(path, QByteArray()) : MakeDatabase(path, statements))
            << name.toStdString();
        paths << path;
    };
    add(QStringLiteral("notes"), {QStringLiteral("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)"),
                                  QStringLiteral("INSERT INTO notes(body) VALUES('kept as it is')")});
    add(QStringLiteral("empty"), {});
    QStringList creates = DataTableCreateTexts();
    for (const SystemTable table : {SystemTable::Qdv, SystemTable::Version, SystemTable::AutoNumbers}) {
        creates << SystemTableCreateText(table);
    }
    for (const QString& create : creates) {
        // Takes the third word up to its bracket: "CREATE TABLE notes(id INTEGER" gives
        // "notes(id", then "notes".
        const QString table = create.section(u' ', 2, 2).section(u'(', 0, 0);
        // A row of NULLs: the table is another program's, in use.
        add(QStringLiteral("only_") + table, {create, QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)});
    }
    QStringList shortened = DataTableCreateTexts();
    for (QString& create : shortened) {
        create.replace(QStringLiteral(",operator_id VARCHAR(8) COLLATE NOCASE"), QString());
    }
    // Had the column text not been found, the file would hold the complete tables and test
    // nothing.
    EXPECT_NE(shortened, DataTableCreateTexts());
    add(QStringLiteral("no_operator_id"), shortened);
    return paths;
}

}  // namespace kav::test
