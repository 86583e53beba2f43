#pragma once
// Our small layer over the SQLite C API: a connection opened by path,
// prepared statements with named parameters, result rows, transactions and
// savepoints. Nothing here throws: every call reports success or failure and
// the connection keeps the library's last error text.

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVarLengthArray>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kav {

struct SqliteCloser {
    void operator()(sqlite3* db) const;
};
struct SqliteFinalizer {
    void operator()(sqlite3_stmt* stmt) const;
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using SqliteStmtHandle = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

// A value bound to a parameter: null, a 64-bit integer, UTF-8 text or a blob.
struct SqlNull {};
using SqlValue = std::variant<SqlNull, int64_t, QString, QByteArray>;

// Parameters of one statement. A named parameter (":kav_username") that the
// statement does not contain is ignored; an unnamed one fills the next "?".
// Names are kept as pointers: pass string literals or other names that live
// as long as the parameters. A statement's parameters held in place (no
// allocation for up to kInPlace of them).
class SqlParams {
public:
    SqlParams() = default;
    SqlParams& Add(const char* name, SqlValue value);
    SqlParams& Int(const char* name, int64_t value) { return Add(name, value); }
    SqlParams& Text(const char* name, const QString& value) { return Add(name, value); }
    SqlParams& Blob(const char* name, const QByteArray& value) { return Add(name, value); }
    SqlParams& Null(const char* name) { return Add(name, SqlNull{}); }
    // Positional "?" parameters, in order.
    SqlParams& Blob(const QByteArray& value) { return Add(nullptr, value); }
    SqlParams& Int(int64_t value) { return Add(nullptr, value); }

    struct Entry {
        const char* name = nullptr;  // null for a positional parameter
        SqlValue value;
    };
    static constexpr int kInPlace = 40;
    const QVarLengthArray<Entry, kInPlace>& Entries() const { return m_entries; }

private:
    QVarLengthArray<Entry, kInPlace> m_entries;
};

class SqliteDb;

// How long a connection waits for a lock another connection holds.
inline constexpr int kBusyTimeoutMs = 5000;

// One prepared statement. Step through its rows; column values are read by
// index or by name.
class SqliteStatement {
public:
    enum class Step { Row, Done, Error };

    SqliteStatement() = default;
    explicit SqliteStatement(SqliteStmtHandle stmt, SqliteDb* db);

    bool IsValid() const { return m_stmt != nullptr; }
    // Clears earlier bindings and binds these; false when a value cannot be bound.
    [[nodiscard]] bool Bind(const SqlParams& params);
    [[nodiscard]] Step Next();
    void Reset();
    // Whether a reference to this cached statement is out.
    bool IsBorrowed() const { return m_borrowed; }
    void SetBorrowed(bool borrowed) { m_borrowed = borrowed; }

    int ColumnCount() const;
    // -1 when the result has no such column.
    int ColumnIndex(const QString& name) const;
    bool IsNull(int column) const;
    bool IsBlob(int column) const;
    int64_t Int(int column) const;
    QString Text(int column) const;
    QByteArray Bytes(int column) const;  // blob or text bytes, as stored
    int64_t Int(const QString& name) const { return Int(ColumnIndex(name)); }
    QString Text(const QString& name) const { return Text(ColumnIndex(name)); }
    QByteArray Bytes(const QString& name) const { return Bytes(ColumnIndex(name)); }

private:
    // The parameter index of the n-th entry, found by name once and then
    // taken from the plan while the n-th entry keeps its name (a statement
    // run per user is bound the same way each time); 0 when not used.
    int ParameterIndex(size_t entry, const SqlParams::Entry& param, int& positional);

    SqliteStmtHandle m_stmt;
    SqliteDb* m_db = nullptr;
    bool m_borrowed = false;
    mutable QHash<QString, int> m_columns;
    struct Planned {
        std::string name;
        int index = 0;
    };
    std::vector<Planned> m_plan;
    // The bytes of the bound texts and blobs, held until the next binding, so
    // that SQLite reads them in place instead of copying each.
    std::vector<QByteArray> m_bound;
};

// A statement borrowed from a connection's cache; resets it when it goes, so
// no half-read query keeps a lock. While one is out, the same text prepared
// again gets a statement of its own (a nested query must not reset the outer
// loop), which the reference owns.
class SqlStatementRef {
public:
    SqlStatementRef() = default;
    explicit SqlStatementRef(SqliteStatement* stmt) : m_stmt(stmt) { m_stmt->SetBorrowed(true); }
    explicit SqlStatementRef(std::unique_ptr<SqliteStatement> owned) : m_owned(std::move(owned)), m_stmt(m_owned.get()) {}
    ~SqlStatementRef()
    {
        if (m_stmt) {
            m_stmt->Reset();
            m_stmt->SetBorrowed(false);
        }
    }
    SqlStatementRef(SqlStatementRef&& other) noexcept : m_owned(std::move(other.m_owned)), m_stmt(other.m_stmt)
    {
        other.m_stmt = nullptr;
    }
    SqlStatementRef& operator=(SqlStatementRef&&) = delete;
    SqlStatementRef(const SqlStatementRef&) = delete;
    SqlStatementRef& operator=(const SqlStatementRef&) = delete;

    explicit operator bool() const { return m_stmt != nullptr; }
    SqliteStatement* operator->() const { return m_stmt; }
    SqliteStatement& operator*() const { return *m_stmt; }

private:
    std::unique_ptr<SqliteStatement> m_owned;
    SqliteStatement* m_stmt = nullptr;
};

// A connection to one database file.
class SqliteDb {
public:
    enum class OpenMode { Existing, Create };

    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens the file; an Existing open of a missing file fails (nothing is created).
    [[nodiscard]] bool Open(const QString& path, OpenMode mode = OpenMode::Existing);
    // Rolls back an open transaction and releases the connection; false when
    // the library refuses to close (the connection is released all the same).
    bool Close();
    bool IsOpen() const { return m_db != nullptr; }
    const QString& Path() const { return m_path; }

    // Runs one statement to its end (a text of several statements is refused).
    [[nodiscard]] bool Exec(const QString& sql, const SqlParams& params = {});
    // Prepares a statement of this connection, or an empty reference on
    // failure. Statements are cached by their text, so that a statement run
    // once per user is prepared once per connection.
    [[nodiscard]] SqlStatementRef Prepare(const QString& sql);
    // Prepares and binds; an empty reference on failure.
    [[nodiscard]] SqlStatementRef Query(const QString& sql, const SqlParams& params = {});
    // Runs a query and returns the first column of its first row, or fails.
    [[nodiscard]] bool QueryInt(const QString& sql, int64_t& value, const SqlParams& params = {});

    [[nodiscard]] bool Begin();
    [[nodiscard]] bool Commit();
    bool Rollback();  // false when there was nothing to roll back or it failed
    bool InTransaction() const;

    [[nodiscard]] bool Savepoint(const char* name);
    [[nodiscard]] bool ReleaseSavepoint(const char* name);
    // Rolls back to the savepoint and releases it.
    [[nodiscard]] bool RollbackToSavepoint(const char* name);

    int64_t LastInsertRowId() const;
    int Changes() const;

    // While watching, every row inserted into a table is noted (table, rowid)
    // and any other change is counted: a run of inserts only can then be
    // taken back row by row without a savepoint. Starting clears the notes;
    // stopping keeps them.
    struct InsertedRow {
        std::string table;
        int64_t rowid = 0;
    };
    void WatchInserts(bool on);
    const std::vector<InsertedRow>& Inserted() const { return m_inserted; }
    // Whether anything but inserts changed a table while watching.
    bool ChangedOtherThanInserts() const { return m_otherChanges; }
    const QString& LastError() const { return m_lastError; }
    void SetError(const QString& text) { m_lastError = text; }
    void TakeLibraryError();

private:
    // Prepares one statement of exactly one SQL text; null on failure.
    std::unique_ptr<SqliteStatement> PrepareNew(const QString& sql);

    SqliteHandle m_db;
    QString m_path;
    QString m_lastError;
    std::unordered_map<QString, std::unique_ptr<SqliteStatement>> m_cache;
    std::vector<InsertedRow> m_inserted;
    bool m_otherChanges = false;
};

// Caps the memory of SQLite's page caches while it lives (SQLite's soft heap
// limit; the earlier limit comes back after): for a query that reads a whole
// large file once, whose pages the reading connections' large cache would
// otherwise all keep. What the query returns does not change.
class ScopedSqliteMemoryLimit {
public:
    // Enough for a whole-file read's working pages.
    static constexpr int64_t kWholeFileRead = 32 * 1024 * 1024;
    explicit ScopedSqliteMemoryLimit(int64_t bytes = kWholeFileRead);
    ~ScopedSqliteMemoryLimit();
    ScopedSqliteMemoryLimit(const ScopedSqliteMemoryLimit&) = delete;
    ScopedSqliteMemoryLimit& operator=(const ScopedSqliteMemoryLimit&) = delete;

private:
    int64_t m_previous;
};

}  // namespace kav
