// The floor of the conversion: bare SQLite inserting exactly the rows that a
// conversion stored, so that the conversion benchmark can say how far above
// it the conversion is.
//
//   conversion_floor CONVERTED.kvdb FLOOR.kvdb
//
// First, not timed, the rows of every table of CONVERTED are copied into a
// flat file beside FLOOR, interleaved over the tables as a conversion writes
// them line by line. Then, timed: a new database with the same schema and
// the PRAGMAs of the database layer, one transaction of prepared inserts fed
// from that file, and the clean-up the conversion does (REINDEX, and VACUUM
// and ANALYZE when pages are free). Prints seconds, rows and peak memory.

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Table {
    std::string name;
    std::vector<std::string> columns;
    int64_t rows = 0;
};

enum : unsigned char { kNull, kInt, kFloat, kText, kBlob };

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
        const std::string sql = "SELECT name FROM pragma_table_info(?)";
        const std::string count = "SELECT count(*) FROM " + Quoted(table.name);
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
            return Fail(db, "columns");
        sqlite3_bind_text(stmt, 1, table.name.c_str(), -1, SQLITE_TRANSIENT);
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

void Put(FILE* out, const void* data, size_t size)
{
    std::fwrite(data, 1, size, out);
}

// The rows of all tables into the flat file: a table number, then each value
// as a type byte and its bytes. Tables are interleaved evenly, the way a
// conversion adds a few rows to each table for every line.
bool ExportRows(sqlite3* db, const std::vector<Table>& tables, const std::string& path)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    std::vector<sqlite3_stmt*> cursors(tables.size(), nullptr);
    std::vector<int64_t> done(tables.size(), 0);
    bool ok = true;
    for (size_t t = 0; t < tables.size() && ok; ++t) {
        const std::string sql = "SELECT * FROM " + Quoted(tables[t].name) + " ORDER BY rowid";
        ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &cursors[t], nullptr) == SQLITE_OK || Fail(db, "export");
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
            ok = Fail(db, "export step");
            break;
        }
        ++done[next];
        const uint32_t table = uint32_t(next);
        Put(out, &table, sizeof table);
        for (int c = 0; c < sqlite3_column_count(row); ++c) {
            const int type = sqlite3_column_type(row, c);
            const unsigned char tag = type == SQLITE_INTEGER ? kInt
                                      : type == SQLITE_FLOAT ? kFloat
                                      : type == SQLITE_TEXT  ? kText
                                      : type == SQLITE_BLOB  ? kBlob
                                                             : kNull;
            Put(out, &tag, 1);
            if (tag == kInt) {
                const int64_t value = sqlite3_column_int64(row, c);
                Put(out, &value, sizeof value);
            } else if (tag == kFloat) {
                const double value = sqlite3_column_double(row, c);
                Put(out, &value, sizeof value);
            } else if (tag != kNull) {
                const void* data = tag == kText ? static_cast<const void*>(sqlite3_column_text(row, c))
                                                : sqlite3_column_blob(row, c);
                const uint32_t size = uint32_t(sqlite3_column_bytes(row, c));
                Put(out, &size, sizeof size);
                Put(out, data, size);
            }
        }
    }
    for (sqlite3_stmt* cursor : cursors) sqlite3_finalize(cursor);
    return std::fclose(out) == 0 && ok;
}

bool Get(FILE* in, void* data, size_t size)
{
    return std::fread(data, 1, size, in) == size;
}

// The timed part: schema, inserts in one transaction, clean-up.
bool InsertRows(const std::vector<std::string>& schema, const std::vector<Table>& tables, const std::string& rowsPath,
                const std::string& target, int64_t& rows, int64_t& freePages)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        return Fail(db, "open");
    bool ok = Exec(db, "PRAGMA encoding = \"UTF-8\";") && Exec(db, "PRAGMA page_size = 8192;") &&
              Exec(db, "PRAGMA cache_size = 65535;") && Exec(db, "PRAGMA synchronous = ON;") &&
              Exec(db, "PRAGMA temp_store = MEMORY;");
    for (const std::string& sql : schema) ok = ok && Exec(db, sql.c_str());
    std::vector<sqlite3_stmt*> inserts(tables.size(), nullptr);
    for (size_t t = 0; t < tables.size() && ok; ++t) {
        std::string sql = "INSERT INTO " + Quoted(tables[t].name) + "(";
        std::string values;
        for (const std::string& column : tables[t].columns) {
            sql += (values.empty() ? "" : ",") + Quoted(column);
            values += values.empty() ? "?" : ",?";
        }
        sql += ") VALUES(" + values + ")";
        ok = sqlite3_prepare_v2(db, sql.c_str(), -1, &inserts[t], nullptr) == SQLITE_OK || Fail(db, "insert");
    }
    FILE* in = std::fopen(rowsPath.c_str(), "rb");
    ok = ok && in && Exec(db, "BEGIN;");
    std::string buffer;
    uint32_t table = 0;
    while (ok && Get(in, &table, sizeof table)) {
        ok = table < tables.size();
        sqlite3_stmt* insert = ok ? inserts[table] : nullptr;
        for (int c = 1; ok && c <= int(tables[table].columns.size()); ++c) {
            unsigned char tag = kNull;
            int64_t number = 0;
            double real = 0;
            uint32_t size = 0;
            ok = Get(in, &tag, 1);
            if (ok && tag == kInt)
                ok = Get(in, &number, sizeof number) && sqlite3_bind_int64(insert, c, number) == SQLITE_OK;
            else if (ok && tag == kFloat)
                ok = Get(in, &real, sizeof real) && sqlite3_bind_double(insert, c, real) == SQLITE_OK;
            else if (ok && tag == kNull)
                ok = sqlite3_bind_null(insert, c) == SQLITE_OK;
            else if (ok) {
                ok = Get(in, &size, sizeof size);
                buffer.resize(size);
                ok = ok && Get(in, buffer.data(), size) &&
                     (tag == kText ? sqlite3_bind_text(insert, c, buffer.data(), int(size), SQLITE_TRANSIENT)
                                   : sqlite3_bind_blob(insert, c, buffer.data(), int(size), SQLITE_TRANSIENT)) ==
                         SQLITE_OK;
            }
        }
        ok = ok && (sqlite3_step(insert) == SQLITE_DONE || Fail(db, "insert step"));
        if (insert)
            sqlite3_reset(insert);
        ++rows;
    }
    if (in)
        std::fclose(in);
    for (sqlite3_stmt* insert : inserts) sqlite3_finalize(insert);
    ok = ok && Exec(db, "COMMIT;");
    // The clean-up of the conversion, with its cache bound.
    ok = ok && Exec(db, "PRAGMA cache_size = -65536;") && Exec(db, "REINDEX;");
    sqlite3_stmt* freelist = nullptr;
    if (ok && sqlite3_prepare_v2(db, "PRAGMA freelist_count;", -1, &freelist, nullptr) == SQLITE_OK &&
        sqlite3_step(freelist) == SQLITE_ROW)
        freePages = sqlite3_column_int64(freelist, 0);
    sqlite3_finalize(freelist);
    if (ok && freePages > 0)
        ok = Exec(db, "VACUUM;") && Exec(db, "ANALYZE;");
    return sqlite3_close(db) == SQLITE_OK && ok;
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
    const std::string rowsPath = std::string(argv[2]) + ".rows";
    std::vector<std::string> schema;
    std::vector<Table> tables;
    {
        sqlite3* source = nullptr;
        const bool ok = sqlite3_open_v2(argv[1], &source, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
                        ReadSchema(source, schema, tables) && ExportRows(source, tables, rowsPath);
        sqlite3_close(source);
        if (!ok)
            return 1;
    }
    int64_t rows = 0;
    int64_t freePages = 0;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = InsertRows(schema, tables, rowsPath, argv[2], rows, freePages);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::remove(rowsPath.c_str());
    if (!ok)
        return 1;
    std::printf("seconds %.3f rows %lld peak_kib %ld free_pages %lld\n", seconds, static_cast<long long>(rows),
                PeakKiB(), static_cast<long long>(freePages));
    return 0;
}
