#include "core/db/kav_sqlite.h"

#include <sqlite3.h>

namespace kav {

void SqliteCloser::operator()(sqlite3* db) const
{
    sqlite3_close_v2(db);
}

void SqliteFinalizer::operator()(sqlite3_stmt* stmt) const
{
    sqlite3_finalize(stmt);
}

SqlParams& SqlParams::Add(const char* name, SqlValue value)
{
    m_entries.push_back(Entry{name, std::move(value)});
    return *this;
}

// ---------------------------------------------------------------- statement

SqliteStatement::SqliteStatement(SqliteStmtHandle stmt, SqliteDb* db) : m_stmt(std::move(stmt)), m_db(db) {}

int SqliteStatement::ParameterIndex(size_t entry, const SqlParams::Entry& param, int& positional)
{
    sqlite3_stmt* stmt = m_stmt.get();
    const char* name = param.name ? param.name : "";
    if (param.name == nullptr) {
        ++positional;
    }
    if (entry < m_plan.size() && m_plan[entry].name == name) {
        return m_plan[entry].index;
    }
    int index = 0;
    if (param.name == nullptr) {
        // The n-th "?" is the n-th parameter without a name.
        int seen = 0;
        for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
            if (sqlite3_bind_parameter_name(stmt, i) == nullptr && ++seen == positional) {
                index = i;
                break;
            }
        }
    } else {
        index = sqlite3_bind_parameter_index(stmt, param.name);
    }
    if (entry >= m_plan.size()) {
        m_plan.resize(entry + 1);
    }
    m_plan[entry] = Planned{name, index};
    return index;
}

bool SqliteStatement::Bind(const SqlParams& params)
{
    sqlite3_stmt* stmt = m_stmt.get();
    sqlite3_reset(stmt);
    // The bindings go before the bytes they point at.
    sqlite3_clear_bindings(stmt);
    const auto& entries = params.Entries();
    if (m_bound.size() < size_t(entries.size())) {
        m_bound.resize(size_t(entries.size()));
    }
    int positional = 0;
    for (size_t n = 0; n < size_t(entries.size()); ++n) {
        const SqlParams::Entry& entry = entries[qsizetype(n)];
        const int index = ParameterIndex(n, entry, positional);
        if (index == 0) {
            continue;  // not used by this statement
        }
        int rc = SQLITE_OK;
        if (std::holds_alternative<int64_t>(entry.value)) {
            rc = sqlite3_bind_int64(stmt, index, std::get<int64_t>(entry.value));
        } else if (std::holds_alternative<QString>(entry.value)) {
            QByteArray& utf8 = m_bound[n];
            utf8 = std::get<QString>(entry.value).toUtf8();
            rc = sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
        } else if (std::holds_alternative<QByteArray>(entry.value)) {
            QByteArray& bytes = m_bound[n];
            bytes = std::get<QByteArray>(entry.value);
            rc = sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
        } else {
            rc = sqlite3_bind_null(stmt, index);
        }
        if (rc != SQLITE_OK) {
            m_db->TakeLibraryError();
            return false;
        }
    }
    return true;
}

SqliteStatement::Step SqliteStatement::Next()
{
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW) {
        return Step::Row;
    }
    if (rc == SQLITE_DONE) {
        sqlite3_reset(m_stmt.get());
        return Step::Done;
    }
    m_db->TakeLibraryError();
    sqlite3_reset(m_stmt.get());
    return Step::Error;
}

void SqliteStatement::Reset()
{
    sqlite3_reset(m_stmt.get());
}

int SqliteStatement::ColumnCount() const
{
    return sqlite3_column_count(m_stmt.get());
}

int SqliteStatement::ColumnIndex(const QString& name) const
{
    if (m_columns.isEmpty()) {
        const int count = ColumnCount();
        for (int i = count - 1; i >= 0; --i) {  // the first of equal names wins
            m_columns.insert(QString::fromUtf8(sqlite3_column_name(m_stmt.get(), i)).toLower(), i);
        }
    }
    // Column names are mostly asked for in lower case already: spare the conversion then.
    const auto exact = m_columns.constFind(name);
    return exact != m_columns.cend() ? exact.value() : m_columns.value(name.toLower(), -1);
}

bool SqliteStatement::IsNull(int column) const
{
    return column < 0 || sqlite3_column_type(m_stmt.get(), column) == SQLITE_NULL;
}

bool SqliteStatement::IsBlob(int column) const
{
    return column >= 0 && sqlite3_column_type(m_stmt.get(), column) == SQLITE_BLOB;
}

int64_t SqliteStatement::Int(int column) const
{
    return column < 0 ? 0 : sqlite3_column_int64(m_stmt.get(), column);
}

QString SqliteStatement::Text(int column) const
{
    if (column < 0) {
        return {};
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_stmt.get(), column)) : QString();
}

QByteArray SqliteStatement::Bytes(int column) const
{
    if (column < 0) {
        return {};
    }
    const void* data = sqlite3_column_blob(m_stmt.get(), column);
    const int size = sqlite3_column_bytes(m_stmt.get(), column);
    return data ? QByteArray(static_cast<const char*>(data), size) : QByteArray();
}

// --------------------------------------------------------------- connection

SqliteDb::~SqliteDb()
{
    Close();
}

bool SqliteDb::Open(const QString& path, OpenMode mode)
{
    Close();
    m_lastError.clear();
    if (path.isEmpty()) {
        // SQLite would open a private temporary database: there is no file to work on.
        m_lastError = QStringLiteral("no database path");
        return false;
    }
    sqlite3* raw = nullptr;
    int flags = SQLITE_OPEN_READWRITE;
    if (mode == OpenMode::Create) {
        flags |= SQLITE_OPEN_CREATE;
    }
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, flags, nullptr);
    SqliteHandle handle(raw);
    if (rc != SQLITE_OK) {
        m_lastError = raw ? QString::fromUtf8(sqlite3_errmsg(raw)) : QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    sqlite3_extended_result_codes(raw, 1);
    // A database file may come from elsewhere: functions in its schema may
    // only be ones without side effects, and no statement may write the
    // schema or the file's internals directly. This program needs neither.
    if (sqlite3_db_config(raw, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK ||
        sqlite3_db_config(raw, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK) {
        m_lastError = QString::fromUtf8(sqlite3_errmsg(raw));
        return false;
    }
    // The other program may hold the file for a moment (a conversion, a
    // commit): wait for it rather than failing at once.
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    m_db = std::move(handle);
    m_path = path;
    return true;
}

bool SqliteDb::Close()
{
    if (!m_db) {
        return true;
    }
    if (InTransaction()) {
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    m_cache.clear();
    WatchInserts(false);
    const int rc = sqlite3_close(m_db.get());
    if (rc != SQLITE_OK) {
        TakeLibraryError();
        // The library keeps the handle while something is unfinished; let it
        // go once that ends rather than leak it.
        sqlite3_close_v2(m_db.release());
        m_path.clear();
        return false;
    }
    m_db.release();
    m_path.clear();
    return true;
}

void SqliteDb::TakeLibraryError()
{
    m_lastError = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db.get())) : QStringLiteral("no connection");
}

SqlStatementRef SqliteDb::Prepare(const QString& sql)
{
    if (!m_db) {
        m_lastError = QStringLiteral("no connection");
        return SqlStatementRef();
    }
    auto found = m_cache.find(sql);
    if (found != m_cache.end()) {
        if (found->second->IsBorrowed()) {
            std::unique_ptr<SqliteStatement> own = PrepareNew(sql);
            return own ? SqlStatementRef(std::move(own)) : SqlStatementRef();
        }
        found->second->Reset();
        return SqlStatementRef(found->second.get());
    }
    std::unique_ptr<SqliteStatement> owned = PrepareNew(sql);
    if (!owned) {
        return SqlStatementRef();
    }
    SqliteStatement* result = owned.get();
    m_cache.emplace(sql, std::move(owned));
    return SqlStatementRef(result);
}

std::unique_ptr<SqliteStatement> SqliteDb::PrepareNew(const QString& sql)
{
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db.get(), utf8.constData(), int(utf8.size()), &raw, &tail);
    SqliteStmtHandle stmt(raw);
    if (rc != SQLITE_OK) {
        TakeLibraryError();
        return nullptr;
    }
    if (raw == nullptr) {
        m_lastError = QStringLiteral("empty statement");
        return nullptr;
    }
    for (; tail != nullptr && *tail != '\0'; ++tail) {
        if (*tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n' && *tail != ';') {
            m_lastError = QStringLiteral("more than one statement");
            return nullptr;
        }
    }
    return std::make_unique<SqliteStatement>(std::move(stmt), this);
}

SqlStatementRef SqliteDb::Query(const QString& sql, const SqlParams& params)
{
    SqlStatementRef stmt = Prepare(sql);
    if (stmt && !stmt->Bind(params)) {
        return SqlStatementRef();
    }
    return stmt;
}

bool SqliteDb::Exec(const QString& sql, const SqlParams& params)
{
    SqlStatementRef stmt = Query(sql, params);
    if (!stmt) {
        return false;
    }
    SqliteStatement::Step step;
    while ((step = stmt->Next()) == SqliteStatement::Step::Row) {
    }
    return step == SqliteStatement::Step::Done;
}

bool SqliteDb::QueryInt(const QString& sql, int64_t& value, const SqlParams& params)
{
    SqlStatementRef stmt = Query(sql, params);
    if (!stmt) {
        return false;
    }
    const SqliteStatement::Step step = stmt->Next();
    if (step != SqliteStatement::Step::Row) {
        if (step == SqliteStatement::Step::Done) {
            m_lastError = QStringLiteral("no row");
        }
        return false;
    }
    value = stmt->Int(0);
    return true;
}

bool SqliteDb::Begin()
{
    return Exec(QStringLiteral("BEGIN TRANSACTION"));
}

bool SqliteDb::Commit()
{
    return Exec(QStringLiteral("COMMIT"));
}

bool SqliteDb::Rollback()
{
    if (!InTransaction()) {
        return false;
    }
    return Exec(QStringLiteral("ROLLBACK"));
}

bool SqliteDb::InTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db.get()) == 0;
}

bool SqliteDb::Savepoint(const char* name)
{
    return Exec(QStringLiteral("SAVEPOINT ") + QLatin1String(name));
}

bool SqliteDb::ReleaseSavepoint(const char* name)
{
    return Exec(QStringLiteral("RELEASE ") + QLatin1String(name));
}

bool SqliteDb::RollbackToSavepoint(const char* name)
{
    return Exec(QStringLiteral("ROLLBACK TO ") + QLatin1String(name)) && ReleaseSavepoint(name);
}

int64_t SqliteDb::LastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db.get()) : 0;
}

void SqliteDb::WatchInserts(bool on)
{
    if (!m_db) {
        return;
    }
    if (!on) {
        sqlite3_update_hook(m_db.get(), nullptr, nullptr);
        return;
    }
    m_inserted.clear();
    m_otherChanges = false;
    sqlite3_update_hook(
        m_db.get(),
        [](void* self, int op, const char*, const char* table, sqlite3_int64 rowid) {
            auto* db = static_cast<SqliteDb*>(self);
            if (op == SQLITE_INSERT) {
                db->m_inserted.push_back(InsertedRow{table, rowid});
            } else {
                db->m_otherChanges = true;
            }
        },
        this);
}

int SqliteDb::Changes() const
{
    return m_db ? sqlite3_changes(m_db.get()) : 0;
}

ScopedSqliteMemoryLimit::ScopedSqliteMemoryLimit(int64_t bytes) : m_previous(sqlite3_soft_heap_limit64(bytes)) {}

ScopedSqliteMemoryLimit::~ScopedSqliteMemoryLimit()
{
    sqlite3_soft_heap_limit64(m_previous);
}

}  // namespace kav
