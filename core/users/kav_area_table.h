#pragma once
// What the four area tables have in common and where they differ: table and
// column names, the id parameter, the own columns with their parameters, the
// stored block, and the messages of their readers and writers. The readers
// and writers are written once over these descriptions.

#include "core/state/kav_records.h"
#include "core/db/kav_sqlite.h"

#include <QString>
#include <array>

namespace kav {

template <typename Row>
struct AreaTable;

// Positions of the columns an area reader takes from its select, found by
// name once per prepared statement: a list reads one row per user.
struct AreaColumns {
    int id = -1;
    int qdvNo = -1;
    int invalidDate = -1;
    int sPin = -1;
    int hPin = -1;
    int data = -1;
    std::array<int, 9> own{};  // in the order of the table's ownColumns
};

// Shared description text of one table.
struct AreaTableText {
    const char* table;       // "std_tbl"
    const char* prefix;      // "std": std_issue_status, std_auto, std_data
    const char* idParam;     // ":std1auto"
    const char* ownColumns;  // "area_no,areaname_auto,operator_id" (may be empty)
    const char* ownParams;   // ":s_areano,:s_areanameauto,:s_operatorid"
    const char* readFail;    // message of the reader
    const char* writeFail;   // message of the writers
};

template <>
struct AreaTable<TKavStdRow> {
    static const AreaTableText kText;
    static int32_t& Id(TKavStdRow& row) { return row.std_auto; }
    static QByteArray Block(const TKavStdRow& row) { return BlockBytes(row.std_data); }
    static void SetBlock(TKavStdRow& row, const QByteArray& bytes) { CopyBlockFrom(row.std_data, bytes); }
    static void BindOwn(SqlParams& params, const TKavStdRow& row);
    static void ReadOwn(TKavStdRow& row, const SqliteStatement& stmt, const AreaColumns& columns);
};

template <>
struct AreaTable<TKavLogonRow> {
    static const AreaTableText kText;
    static int32_t& Id(TKavLogonRow& row) { return row.logon_auto; }
    static QByteArray Block(const TKavLogonRow& row) { return BlockBytes(row.logon_data); }
    static void SetBlock(TKavLogonRow& row, const QByteArray& bytes) { CopyBlockFrom(row.logon_data, bytes); }
    static void BindOwn(SqlParams& params, const TKavLogonRow& row);
    static void ReadOwn(TKavLogonRow& row, const SqliteStatement& stmt, const AreaColumns& columns);
};

template <>
struct AreaTable<TKavUAreaRow> {
    static const AreaTableText kText;
    static int32_t& Id(TKavUAreaRow& row) { return row.uarea_auto; }
    static QByteArray Block(const TKavUAreaRow& row) { return BlockBytes(row.uarea_data); }
    static void SetBlock(TKavUAreaRow& row, const QByteArray& bytes) { CopyBlockFrom(row.uarea_data, bytes); }
    static void BindOwn(SqlParams&, const TKavUAreaRow&) {}
    static void ReadOwn(TKavUAreaRow&, const SqliteStatement&, const AreaColumns&) {}
};

template <>
struct AreaTable<TKavExtRow> {
    static const AreaTableText kText;
    static int32_t& Id(TKavExtRow& row) { return row.ext_auto; }
    static QByteArray Block(const TKavExtRow& row) { return BlockBytes(row.ext_data); }
    static void SetBlock(TKavExtRow& row, const QByteArray& bytes) { CopyBlockFrom(row.ext_data, bytes); }
    static void BindOwn(SqlParams& params, const TKavExtRow& row);
    static void ReadOwn(TKavExtRow& row, const SqliteStatement& stmt, const AreaColumns& columns);
};

// The expiry date as stored: "0" when the row has none.
QString StoredExpiry(const char (&date)[9]);
// The expiry date field from its column ("0" reads as none).
void SetExpiryFromColumn(char (&date)[9], const QString& text);

// The logon row's group text split at its first ";" into groupname and
// groupfunc (which keeps the ";").
void SplitGroupText(const QString& group, QString& groupName, QString& groupFunc);

// The columns of a select of the table's own rows ("SELECT * ...").
template <typename Row>
AreaColumns FindAreaColumns(const SqliteStatement& stmt);
// Common and own columns of a read area row.
template <typename Row>
void ReadCommonColumns(Row& row, const SqliteStatement& stmt, const AreaColumns& columns);

}  // namespace kav
