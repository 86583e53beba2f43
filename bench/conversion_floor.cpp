// The floor of the conversion: bare SQLite inserting exactly the rows that a
// conversion stored, so that the conversion benchmark can say how far above
// it the conversion is.
//
//   conversion_floor CONVERTED.kvdb FLOOR.kvdb
//
// Not timed: the rows of every table of CONVERTED are read into memory,
// interleaved over the tables as a conversion writes them line by line; a
// new database FLOOR gets the same schema, the PRAGMAs of the database layer
// and the converter's cache size, and its inserts are prepared. Timed: one
// transaction of those inserts, every value bound in place (no copies), and
// the clean-up the conversion does (REINDEX, and VACUUM and ANALYZE when
// pages are free). Prints seconds, rows and peak memory.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The converter's page cache, in KiB (negative in the PRAGMA).
constexpr int kCacheKiB = 64 * 1024;

struct Table {
    std::string name;
    std::vector<std::string> columns;
    int64_t rows = 0;
    sqlite3_stmt* insert = nullptr;
};

// One value of a row; text and blobs point into the arena.
struct Value {
    int type = SQLITE_NULL;
    int64_t number = 0;
    double real = 0;
    size_t offset = 0;
    int size = 0;
};

// Every row in insert order: its table, and its values from `first` on.
struct Row {
    uint32_t table = 0;
    size_t first = 0;
};

struct Rows {
    std::vector<Row> order;
    std::vector<Value> values;
    std::string arena;
};

bool Fail(sqlite3* db, const char* what)
{
    std::fprintf(stderr, "conversion_floor: %s: %s\n", what, db ? sqlite3_errmsg(db) : "cannot open");
    return false;
}

bool Exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || Fail(db, sql);
}

std::string Quoted(const std::string& name)
{
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"')
            out += '"';
    }
    return out + "\"";
}

// The schema (tables first, then the rest, as created) and the tables' columns.
bool ReadSchema(sqlite3* db, std::vector<std::string>& schema, std::vector<Table>& tables)
{
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT type,name,sql FROM sqlite_master WHERE sql NOT NULL AND name NOT LIKE 'sqlite_%' "
                           "ORDER BY type='table' DESC, rowid",
                           -1, &stmt, nullptr) != SQLITE_OK)
        return Fail(db, "schema");
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        schema.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
        if (std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "table") == 0)
            tables.push_back({reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)), {}, 0});
    }
    sqlite3_finalize(stmt);
    for (Table& table : tables) {
        const std::string count = "SELECT count(*) FROM " + Quoted(table.name);
        if (sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?)", -1, &stmt, nullptr) != SQLITE_OK)
            return Fail(db, "columns");
        sqlite3_bind_text(stmt, 1, table.name.c_str(), -1, SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            table.columns.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        if (sqlite3_prepare_v2(db, count.c_str(), -1, &stmt, nullptr) != SQLITE_OK || sqlite3_step(stmt) != SQLITE_ROW)
            return Fail(db, "count");
        table.rows = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
    }
    return true;
}

// The rows of all tables into memory. Tables are interleaved evenly, the way
// a conversion adds a few rows to each table for every line.
bool ReadRows(sqlite3* db, const std::vector<Table>& tables, Rows& rows)
{
    std::vector<sqlite3_stmt*> cursors(tables.size(), nullptr);
    std::vector<int64_t> done(tables.size(), 0);
    bool ok = true;
    for (size_t t = 0; t < tables.size() && ok; ++t) {
        const std::string sql = "SELECT * FROM " + Quoted(tables[t].name) + " ORDER BY rowid";
        ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &cursors[t], nullptr) == SQLITE_OK || Fail(db, "read");
    }
    while (ok) {
        // The table furthest behind in its share of rows goes next.
        size_t next = tables.size();
        for (size_t t = 0; t < tables.size(); ++t) {
            if (done[t] < tables[t].rows &&
                (next == tables.size() || done[t] * tables[next].rows < done[next] * tables[t].rows))
                next = t;
        }
        if (next == tables.size())
            break;
        sqlite3_stmt* row = cursors[next];
        if (sqlite3_step(row) != SQLITE_ROW) {
            ok = Fail(db, "read step");
            break;
        }
        ++done[next];
        rows.order.push_back({uint32_t(next), rows.values.size()});
        for (int c = 0; c < sqlite3_column_count(row); ++c) {
            Value value;
            value.type = sqlite3_column_type(row, c);
            if (value.type == SQLITE_INTEGER) {
                value.number = sqlite3_column_int64(row, c);
            } else if (value.type == SQLITE_FLOAT) {
                value.real = sqlite3_column_double(row, c);
            } else if (value.type != SQLITE_NULL) {
                const void* data = value.type == SQLITE_TEXT ? static_cast<const void*>(sqlite3_column_text(row, c))
                                                             : sqlite3_column_blob(row, c);
                value.size = sqlite3_column_bytes(row, c);
                value.offset = rows.arena.size();
                rows.arena.append(static_cast<const char*>(data), size_t(value.size));
            }
            rows.values.push_back(value);
        }
    }
    for (sqlite3_stmt* cursor : cursors) sqlite3_finalize(cursor);
    return ok;
}

// Not timed: the new database with the layer's PRAGMAs, the converter's
// cache size, the schema, and the inserts prepared.
bool PrepareTarget(const std::vector<std::string>& schema, std::vector<Table>& tables, const std::string& target,
                   sqlite3*& db)
{
    std::remove(target.c_str());
    if (sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return Fail(db, "open");
    const std::string cache = "PRAGMA cache_size = -" + std::to_string(kCacheKiB) + ";";
    bool ok = Exec(db, "PRAGMA encoding = \"UTF-8\";") && Exec(db, "PRAGMA page_size = 8192;") &&
              Exec(db, cache.c_str()) && Exec(db, "PRAGMA synchronous = ON;") &&
              Exec(db, "PRAGMA temp_store = MEMORY;");
    for (const std::string& sql : schema) ok = ok && Exec(db, sql.c_str());
    for (size_t t = 0; t < tables.size() && ok; ++t) {
        std::string sql = "INSERT INTO " + Quoted(tables[t].name) + "(";
        std::string values;
        for (const std::string& column : tables[t].columns) {
            sql += (values.empty() ? "" : ",") + Quoted(column);
            values += values.empty() ? "?" : ",?";
        }
        sql += ") VALUES(" + values + ")";
        ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &tables[t].insert, nullptr) == SQLITE_OK || Fail(db, "insert");
    }
    return ok;
}

// The timed part: the inserts in one transaction, then the clean-up.
bool InsertRows(sqlite3* db, const std::vector<Table>& tables, const Rows& rows, int64_t& inserted,
                int64_t& freePages)
{
    bool ok = Exec(db, "BEGIN;");
    for (size_t r = 0; r < rows.order.size() && ok; ++r) {
        const Table& table = tables[rows.order[r].table];
        sqlite3_stmt* insert = table.insert;
        const Value* value = rows.values.data() + rows.order[r].first;
        for (int c = 1; ok && c <= int(table.columns.size()); ++c, ++value) {
            int rc = SQLITE_OK;
            switch (value->type) {
                case SQLITE_INTEGER:
                    rc = sqlite3_bind_int64(insert, c, value->number);
                    break;
                case SQLITE_FLOAT:
                    rc = sqlite3_bind_double(insert, c, value->real);
                    break;
                case SQLITE_TEXT:
                    rc = sqlite3_bind_text(insert, c, rows.arena.data() + value->offset, value->size, SQLITE_STATIC);
                    break;
                case SQLITE_BLOB:
                    rc = sqlite3_bind_blob(insert, c, rows.arena.data() + value->offset, value->size, SQLITE_STATIC);
                    break;
                default:
                    rc = sqlite3_bind_null(insert, c);
            }
            ok = rc == SQLITE_OK || Fail(db, "bind");
        }
        ok = ok && (sqlite3_step(insert) == SQLITE_DONE || Fail(db, "insert step"));
        sqlite3_reset(insert);
        ++inserted;
    }
    ok = ok && Exec(db, "COMMIT;") && Exec(db, "REINDEX;");
    sqlite3_stmt* freelist = nullptr;
    if (ok && sqlite3_prepare_v2(db, "PRAGMA freelist_count;", -1, &freelist, nullptr) == SQLITE_OK &&
        sqlite3_step(freelist) == SQLITE_ROW)
        freePages = sqlite3_column_int64(freelist, 0);
    sqlite3_finalize(freelist);
    if (ok && freePages > 0)
        ok = Exec(db, "VACUUM;") && Exec(db, "ANALYZE;");
    return ok;
}

// The high-water mark of this program's own memory: the resource usage
// would also count the process it was started from, up to the fork.
long PeakKiB()
{
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long peak = -1;
    while (status && std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1)
            break;
    if (status)
        std::fclose(status);
    return peak;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: conversion_floor CONVERTED.kvdb FLOOR.kvdb\n");
        return 2;
    }
    std::vector<std::string> schema;
    std::vector<Table> tables;
    Rows rows;
    {
        sqlite3* source = nullptr;
        const bool ok = sqlite3_open_v2(argv[1], &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                        ReadSchema(source, schema, tables) && ReadRows(source, tables, rows);
        sqlite3_close(source);
        if (!ok)
            return 1;
    }
    sqlite3* db = nullptr;
    bool ok = PrepareTarget(schema, tables, argv[2], db);
    int64_t inserted = 0;
    int64_t freePages = 0;
    const auto start = std::chrono::steady_clock::now();
    ok = ok && InsertRows(db, tables, rows, inserted, freePages);
    for (Table& table : tables) sqlite3_finalize(table.insert);
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok)
        return 1;
    std::printf("seconds %.3f rows %lld peak_kib %ld free_pages %lld\n", seconds, static_cast<long long>(inserted),
                PeakKiB(), static_cast<long long>(freePages));
    return 0;
}
