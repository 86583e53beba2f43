/*
 * Holds the SQL texts of the tables and indexes and uses the table texts in two ways: to create
 * the tables and to test whether a file has them. CheckOwnDatabase first refuses foreign kinds of
 * objects and then derives the expected columns from the CREATE texts, so a changed text changes
 * the check with it. Creating tables and putting the indexes in order each run in one transaction
 * that is rolled back on failure. ReadSystemRow joins the look-up of a table with the reading of
 * its first row. The functions without a SqliteDb parameter receive the connection through
 * RunPlain or RunReading and pass it on.
 */
#include "core/db/kav_db_schema.h"

#include "core/db/kav_db_connection.h"

#include <QSet>

#include <algorithm>
#include <iterator>

namespace kav {

namespace {

// Used for user_tbl and user_tbl_log, so both have the same columns in the same order. NOCASE
// makes comparisons and index order ignore the case of ASCII letters. The dates default to local
// time as year, month, day and time, a text that sorts by age; the default applies only when an
// INSERT leaves the column out.
const char* const kUserColumns =
    "(issue_status INTEGER,user_auto INTEGER,kav_username VARCHAR(16) COLLATE NOCASE,serialno VARCHAR(16) COLLATE "
    "NOCASE,data_status INTEGER,key_status INTEGER,data_date VARCHAR(16) COLLATE NOCASE DEFAULT "
    "(datetime(CURRENT_TIMESTAMP, 'LocalTime')),key_date VARCHAR(16) COLLATE NOCASE DEFAULT "
    "(datetime(CURRENT_TIMESTAMP, 'LocalTime')),user_data BLOB,std1_auto INTEGER,std1_update INTEGER,std1_status "
    "INTEGER,std2_auto INTEGER,std2_update INTEGER,std2_status INTEGER,std3_auto INTEGER,std3_update "
    "INTEGER,std3_status INTEGER,std4_auto INTEGER,std4_update INTEGER,std4_status INTEGER,logon_auto "
    "INTEGER,logon_update INTEGER,logon_status INTEGER,uarea_auto INTEGER,uarea_update INTEGER,uarea_status "
    "INTEGER,ext1_auto INTEGER,ext1_update INTEGER,ext1_status INTEGER,ext2_auto INTEGER,ext2_update "
    "INTEGER,ext2_status INTEGER,ext3_auto INTEGER,ext3_update INTEGER,ext3_status INTEGER);";

// ShapeOf ends a column's name at the first space, so the doubled space after std_auto does not
// disturb it.
const char* const kStdColumns =
    "(std_issue_status INTEGER,std_auto  INTEGER,qdv_no INTEGER,area_no INTEGER,areaname_auto INTEGER,operator_id "
    "VARCHAR(8) COLLATE NOCASE,invalid_date INTEGER,s_pin INTEGER,h_pin INTEGER,std_data BLOB);";

// SQLite does not enforce the lengths given with VARCHAR: a username of more than 20 characters is
// stored whole, not refused or cut.
const char* const kLogonColumns =
    "(logon_issue_status INTEGER,logon_auto  INTEGER,qdv_no INTEGER,username VARCHAR(20) COLLATE NOCASE,fullname "
    "VARCHAR(48) COLLATE NOCASE,comment VARCHAR(48) COLLATE NOCASE,domain VARCHAR(15) COLLATE NOCASE,groupname "
    "VARCHAR(32) COLLATE NOCASE,groupfunc VARCHAR(12) COLLATE NOCASE,function INTEGER,extcode VARCHAR(4) COLLATE "
    "NOCASE,alias VARCHAR(16) COLLATE NOCASE,invalid_date INTEGER,s_pin INTEGER,h_pin INTEGER,logon_data BLOB);";

const char* const kUAreaColumns =
    "(uarea_issue_status INTEGER,uarea_auto  INTEGER,qdv_no INTEGER,invalid_date INTEGER,s_pin INTEGER,h_pin "
    "INTEGER,uarea_data BLOB);";

const char* const kExtColumns =
    "(ext_issue_status INTEGER,ext_auto  INTEGER,qdv_no INTEGER,filename VARCHAR(255) COLLATE NOCASE,areaname "
    "VARCHAR(16) COLLATE NOCASE,invalid_date INTEGER,s_pin INTEGER,h_pin INTEGER,ext_data BLOB);";

// The three texts are joined into CREATE INDEX as they stand, so columns brings its own
// parentheses. CheckIndexes recognises an index by its name alone; an entry with changed columns
// but the old name would not reach files that already have that index.
struct IndexDef {
    const char* name;
    const char* table;
    const char* columns;
};

// The six indexes, in the order they are created.
const IndexDef kIndexes[6] = {
    {"idx_usual_username_datadate", "user_tbl", "(kav_username ASC,data_date DESC)"},
    {"idx_user_autono", "user_tbl", "(user_auto)"},
    {"idx_std_autono", "std_tbl", "(std_auto)"},
    {"idx_logon_autono", "logon_tbl", "(logon_auto)"},
    {"idx_uarea_autono", "uarea_tbl", "(uarea_auto)"},
    {"idx_ext_autono", "ext_tbl", "(ext_auto)"},
};

// The twelve data tables' names, in the order they are created.
const char* const kDataTables[12] = {"areaname_tbl", "settings_tbl", "user_tbl",    "user_tbl_log",
                                     "std_tbl",      "std_tbl_log",  "logon_tbl",   "logon_tbl_log",
                                     "uarea_tbl",    "uarea_tbl_log", "ext_tbl",     "ext_tbl_log"};

// The three system tables' names.
const char* const kSystemTables[3] = {"qdv_tbl", "version_tbl", "autono_tbl"};

// SQLite ignores the case of ASCII letters in table names, so an object called USER_TBL has to
// count as user_tbl here.
bool IsProgramTable(const QString& name)
{
    const auto named = [&name](const char* table) {
        return name.compare(QLatin1String(table), Qt::CaseInsensitive) == 0;
    };
    return std::any_of(std::begin(kDataTables), std::end(kDataTables), named) ||
           std::any_of(std::begin(kSystemTables), std::end(kSystemTables), named);
}

// This system creates no views or triggers, and its tables are ordinary
// tables with row ids. A view in a file from elsewhere may hold a query that
// never ends, and a trigger runs the file's own SQL when the program writes
// (opening writes the key and counter rows); a virtual table or one without
// row ids is not what the queries and the undo of a bulk line expect. Such a
// file is refused before anything in it is used: 0, or 9 with the
// foreign-schema message (the access message when the look-up fails).
int CheckSchemaObjects(SqliteDb& db, QString& message)
{
    int64_t foreignObjects = 0;
    if (!db.QueryInt(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('view','trigger');"),
                     foreignObjects)) {
        message = dbmsg::kAccess;
        return kDbFailed;
    }
    if (foreignObjects > 0) {
        message = dbmsg::kForeignSchema;
        return kDbFailed;
    }
    // wr is 1 for a table without row ids, and type tells virtual tables and others from ordinary
    // ones. Tables whose names the program does not use are passed over.
    SqlStatementRef tables = db.Query(QStringLiteral("SELECT name,type,wr FROM pragma_table_list WHERE schema='main';"));
    // Starting with Error makes a query that could not be started count as failed. Only a loop
    // that ran past the last row leaves Done here, so an error halfway is not taken for the end.
    SqliteStatement::Step step = SqliteStatement::Step::Error;
    while (tables && (step = tables->Next()) == SqliteStatement::Step::Row) {
        if (IsProgramTable(tables->Text(0)) && (tables->Text(1) != QLatin1String("table") || tables->Int(2) != 0)) {
            message = dbmsg::kForeignSchema;
            return kDbFailed;
        }
    }
    if (step != SqliteStatement::Step::Done) {
        message = dbmsg::kAccess;
        return kDbFailed;
    }
    return kDbOk;
}

// A table as its CREATE text makes it: its name and its columns' names (in
// lower case, as SQLite compares them).
struct TableShape {
    QString name;
    QStringList columns;
};

// Reads only CREATE texts in the form used here, not SQL in general. In CREATE TABLE
// qdv_tbl(qdv_key BLOB); the parenthesis is at 20, so the name is the 7 characters from 13,
// qdv_tbl. The scan then collects qdv_key up to the space and passes over BLOB.
TableShape ShapeOf(const QString& createText)
{
    TableShape shape;
    const qsizetype open = createText.indexOf(u'(');
    shape.name = createText.mid(13, open - 13);  // after "CREATE TABLE "
    // The definitions are separated by the commas outside parentheses; each
    // begins with its column's name.
    int depth = 0;
    bool atName = true;
    QString name;
    // The parenthesis that closes the column list takes depth to -1, which ends the loop before
    // the semicolon.
    for (qsizetype i = open + 1; i < createText.size() && depth >= 0; ++i) {
        const QChar c = createText[i];
        if (c == u'(') {
            ++depth;
        } else if (c == u')') {
            --depth;
        } else if (c == u',' && depth == 0) {
            // Only a comma at depth 0 arrives here. The one inside (datetime(CURRENT_TIMESTAMP,
            // 'LocalTime')) is at depth 2 and begins no column.
            atName = true;
            continue;
        }
        if (atName && (c == u' ' || depth != 0 || c == u')')) {
            if (!name.isEmpty()) {
                shape.columns << name.toLower();
            }
            name.clear();
            atName = false;
        } else if (atName) {
            name += c;
        }
    }
    return shape;
}

// The names of the table's columns, in lower case; none when there is no such table.
bool ReadColumnNames(SqliteDb& db, const QString& table, QSet<QString>& names)
{
    // The names are lowered here and in ShapeOf, because the set compares them exactly.
    SqlStatementRef query = db.Query(QStringLiteral("SELECT lower(name) FROM pragma_table_info(:table);"),
                                     SqlParams().Text(":table", table));
    SqliteStatement::Step step = SqliteStatement::Step::Error;
    while (query && (step = query->Next()) == SqliteStatement::Step::Row) {
        names.insert(query->Text(0));
    }
    return step == SqliteStatement::Step::Done;
}

QString IndexCreateText(const IndexDef& index)
{
    return QStringLiteral("CREATE INDEX ") + QLatin1String(index.name) + QStringLiteral(" ON ") +
           QLatin1String(index.table) + QLatin1String(index.columns);
}

QString CreateTable(const char* name, const char* columns)
{
    return QStringLiteral("CREATE TABLE ") + QLatin1String(name) + QLatin1String(columns);
}

}  // namespace

// Each log table takes the column text of its data table, so one change reaches both.
// AUTOINCREMENT makes SQLite remember the highest areaname_auto given out, so the number of a
// deleted row is not used again.
QStringList DataTableCreateTexts()
{
    return {
        QStringLiteral("CREATE TABLE areaname_tbl(areaname_auto INTEGER PRIMARY KEY AUTOINCREMENT,areaname "
                       "VARCHAR(16) COLLATE NOCASE,subcode VARCHAR(8) COLLATE NOCASE);"),
        QStringLiteral("CREATE TABLE settings_tbl(list_showcolumns VARCHAR(16),settings_datas BLOB);"),
        CreateTable("user_tbl", kUserColumns),
        CreateTable("user_tbl_log", kUserColumns),
        CreateTable("std_tbl", kStdColumns),
        CreateTable("std_tbl_log", kStdColumns),
        CreateTable("logon_tbl", kLogonColumns),
        CreateTable("logon_tbl_log", kLogonColumns),
        CreateTable("uarea_tbl", kUAreaColumns),
        CreateTable("uarea_tbl_log", kUAreaColumns),
        CreateTable("ext_tbl", kExtColumns),
        CreateTable("ext_tbl_log", kExtColumns),
    };
}

QString SystemTableCreateText(SystemTable table)
{
    switch (table) {
        case SystemTable::Qdv:
            return QStringLiteral("CREATE TABLE qdv_tbl(qdv_key BLOB);");
        case SystemTable::Version:
            return QStringLiteral(
                "CREATE TABLE version_tbl(major INTEGER,minor INTEGER,release INTEGER,version_data "
                "BLOB);");
        case SystemTable::AutoNumbers:
            return QStringLiteral(
                "CREATE TABLE autono_tbl(user_auto INTEGER,std_auto INTEGER,logon_auto "
                "INTEGER,uarea_auto INTEGER,ext_auto INTEGER);");
    }
    // Reached only with a value that is none of the three enumerators.
    return {};
}

// Has to run before the first table is created: the encoding is fixed once the database has
// content, and a page size set later does not take effect by itself.
int SetNewDBPragmas(SqliteDb& db, QString& message)
{
    if (!db.Exec(QStringLiteral("PRAGMA encoding = \"UTF-8\";")) ||
        !db.Exec(QStringLiteral("PRAGMA page_size = 8192;"))) {
        message = dbmsg::kAccess;
        return kDbFailed;
    }
    return kDbOk;
}

namespace {

// Runs the statements in one transaction; 0, or 9 with failMessage after a rollback.
int ExecInTransaction(SqliteDb& db, const QStringList& statements, const QString& failMessage, QString& message)
{
    if (!db.Begin()) {
        message = failMessage;
        return kDbFailed;
    }
    for (const QString& sql : statements) {
        if (!db.Exec(sql)) {
            // SQLite undoes CREATE statements like other changes, so a failure at the seventh
            // table also takes back the six before it.
            db.Rollback();
            message = failMessage;
            return kDbFailed;
        }
    }
    if (!db.Commit()) {
        // A commit that fails, for example because the file is busy, can leave the transaction
        // open, and the next Begin would then fail.
        db.Rollback();
        message = failMessage;
        return kDbFailed;
    }
    return kDbOk;
}

}  // namespace

int CreateDataTables(SqliteDb& db, QString& message)
{
    return ExecInTransaction(db, DataTableCreateTexts(), dbmsg::kCreateTables, message);
}

int CreateSystemTable(SqliteDb& db, SystemTable table, QString& message)
{
    // The text has no IF NOT EXISTS, so a table that is already there makes this fail with the
    // create message and stays unchanged.
    return ExecInTransaction(db, {SystemTableCreateText(table)}, dbmsg::kCreateTables, message);
}

// Drops the indexes that are not in kIndexes and creates the missing ones. It is all one
// transaction, so after a failure the file has the indexes it had before. When the six are there
// and no others, nothing is written.
int CheckIndexes(SqliteDb& db, QString& message)
{
    if (!db.Begin()) {
        message = dbmsg::kIndexCheck;
        return kDbFailed;
    }
    // The names are collected before anything is dropped, and the query ends with the inner block:
    // SQLite refuses DROP INDEX while a SELECT on the same connection is still running.
    QStringList names;
    {
        SqlStatementRef query = db.Query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index';"));
        SqliteStatement::Step step = SqliteStatement::Step::Error;
        while (query && (step = query->Next()) == SqliteStatement::Step::Row) {
            names << query->Text(0);
        }
        if (step != SqliteStatement::Step::Done) {
            db.Rollback();
            message = dbmsg::kIndexCheck;
            return kDbFailed;
        }
    }
    QSet<QString> present;
    for (const QString& name : names) {
        bool ours = false;
        for (const IndexDef& index : kIndexes) {
            // This comparison is exact. An index whose name differs only in case is dropped below
            // and then created again in the spelling of kIndexes.
            ours = ours || name == QLatin1String(index.name);
        }
        if (ours) {
            present.insert(name);
            continue;
        }
        // SQLite's own indexes (of keys and constraints) cannot be dropped
        // and are not foreign ones.
        if (name.startsWith(QLatin1String("sqlite_autoindex_"))) {
            continue;
        }
        // The name comes from the file, so it is quoted as an identifier with its inner quotes
        // doubled: a"b becomes "a""b" and stays one name. The replacing is done on a copy, as name
        // itself is const.
        const QString quoted =
            QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        if (!db.Exec(QStringLiteral("DROP INDEX ") + quoted)) {
            db.Rollback();
            message = dbmsg::kIndexCheck;
            return kDbFailed;
        }
    }
    // The set holds only names from kIndexes, so a size below 6 means that at least one is
    // missing. With five present, the loop creates just the sixth. ANALYZE follows because a new
    // index has no statistics for the query planner yet.
    if (present.size() < 6) {
        for (const IndexDef& index : kIndexes) {
            if (!present.contains(QLatin1String(index.name)) && !db.Exec(IndexCreateText(index))) {
                db.Rollback();
                message = dbmsg::kIndexCreate;
                return kDbFailed;
            }
        }
        if (!db.Exec(QStringLiteral("ANALYZE;"))) {
            db.Rollback();
            message = dbmsg::kIndexCreate;
            return kDbFailed;
        }
    }
    if (!db.Commit()) {
        db.Rollback();
        message = dbmsg::kIndexCreate;
        return kDbFailed;
    }
    return kDbOk;
}

// A false return means that the look-up failed, not that the table is missing; exists is set only
// when the return is true.
bool TableExists(SqliteDb& db, const char* name, bool& exists)
{
    int64_t count = 0;
    if (!db.QueryInt(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=:name;"), count,
                     SqlParams().Text(":name", QLatin1String(name)))) {
        return false;
    }
    exists = count > 0;
    return true;
}

// Reads the first row and ignores further ones. The statement lives only until this function
// returns, so onRow must copy what it needs, as ReadQdvKey does with its bytes. On failure empty
// keeps the caller's value.
int ReadFirstRow(SqliteDb& db, const QString& sql, const QString& failMessage, bool& empty, const RowReader& onRow,
                 QString& message)
{
    SqlStatementRef query = db.Query(sql);
    const SqliteStatement::Step step = query ? query->Next() : SqliteStatement::Step::Error;
    if (step == SqliteStatement::Step::Error) {
        message = failMessage;
        return kDbFailed;
    }
    empty = step == SqliteStatement::Step::Done;
    if (!empty) {
        onRow(*query);
    }
    return kDbOk;
}

// There are three outcomes besides failure: without the table, kDbNoData, with empty untouched;
// with a table but no row, 0 and empty true; with a row, 0 after onRow has run. Looking for the
// table first keeps a missing table apart from a SELECT that failed.
int ReadSystemRow(const char* table, const QString& sql, const QString& failMessage, bool& empty,
                  const RowReader& onRow, QString& message)
{
    return RunReading(message, [&](SqliteDb& db, QString& msg) {
        bool exists = false;
        if (!TableExists(db, table, exists)) {
            msg = failMessage;
            return kDbFailed;
        }
        return exists ? ReadFirstRow(db, sql, failMessage, empty, onRow, msg) : kDbNoData;
    });
}

int CheckOwnDatabase(QString& message)
{
    return RunReading(message, [](SqliteDb& db, QString& msg) {
        const int objects = CheckSchemaObjects(db, msg);
        if (objects != kDbOk) {
            return objects;
        }
        const QStringList dataTexts = DataTableCreateTexts();
        QStringList texts = dataTexts;
        for (const SystemTable table : {SystemTable::Qdv, SystemTable::Version, SystemTable::AutoNumbers}) {
            texts << SystemTableCreateText(table);
        }
        for (int i = 0; i < texts.size(); ++i) {
            const TableShape shape = ShapeOf(texts[i]);
            QSet<QString> present;
            if (!ReadColumnNames(db, shape.name, present)) {
                msg = dbmsg::kAccess;
                return kDbFailed;
            }
            // Indexes 0 to 11 are the data tables, which must exist; 12 to 14 are the system
            // tables, which may be missing. A system table that exists without one of its columns
            // still goes on to the test below and is refused.
            if (present.isEmpty() && i >= dataTexts.size()) {
                continue;  // a system table that is missing is added by the opening
            }
            const bool whole =
                !present.isEmpty() && std::all_of(shape.columns.begin(), shape.columns.end(),
                                                  [&present](const QString& c) { return present.contains(c); });
            if (!whole) {
                msg = dbmsg::kNotOurs;
                return kDbFailed;
            }
        }
        return kDbOk;
    });
}

// The transaction begins inside the call, and SQLite does not nest BEGIN, so this must not be
// called while another transaction is open on the connection. The same holds for CheckIndexes
// below.
int CreateSystemTable(SystemTable table, QString& message)
{
    return RunPlain(message, [table](SqliteDb& db, QString& msg) { return CreateSystemTable(db, table, msg); });
}

int CheckIndexes(QString& message)
{
    return RunPlain(message, [](SqliteDb& db, QString& msg) { return CheckIndexes(db, msg); });
}

}  // namespace kav
