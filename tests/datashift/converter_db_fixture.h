#pragma once
// The converter's database tests: a logged-in simulated QDV, input files
// written in code page 932, runs into new and existing databases, and
// counting queries on the result.

#include "card/qdv/startup_login.h"
#include "core/binding/kav_lib.h"
#include "core/db/kav_sqlite.h"
#include "core/state/kav_global.h"
#include "core/text/code_page.h"
#include "core/ui/kav_ui.h"
#include "datashift/conversion_exec.h"
#include "devices/kav_sim_control.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QStringList>

namespace kav::datashift::test_fixture {

inline QByteArray Sjis(const QString& text)
{
    return *EncodeCodePage(text, kCodePageAnsi);
}

// The line with the given items emptied (an area without its name is not used).
inline QString Without(const QString& line, std::initializer_list<int> items)
{
    QStringList parts = line.split(u',');
    for (const int item : items) parts[item].clear();
    return parts.join(u',');
}

// 42 items: serial, name, standard area 1 and 2, the logon area, a user area
// without a file.
inline QString FullLine(const QString& serial, const QString& name)
{
    QStringList items(kDbInfoItemCount);
    items[0] = serial;
    items[1] = name;
    items[2] = "AREA1";
    items[3] = "SC1";
    items[4] = "OP1";
    items[5] = "20301231";
    items[6] = "101010101";
    items[7] = "AREA2";
    items[9] = "OP2";
    items[10] = "20311231";
    items[11] = "000000001";
    items[23] = "secret";
    items[27] = name;
    items[28] = "|山田 太郎|";
    items[31] = "20301231";
    items[34] = "grp;10101";
    items[35] = "1";
    items[36] = "0";
    items[37] = "0";
    items[38] = "1";
    return items.join(u',');
}

class NoProgress : public ConversionProgress {};

class ConverterDb : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
        ASSERT_EQ(KavSimAddAdmin("ZURIV001", "pass0001"), KAV_SIM_OK);
        ASSERT_TRUE(LoadKavDll("KAVQDV32.DLL"));
        ASSERT_TRUE(RunStartupLogin("ZURIV001", "pass0001").ok);
        gExcludeExtRegList = QStringList{"extA", "extB"};
    }
    void TearDown() override { FreeKavDll("KAVQDV32.DLL"); }

    QString Input(const QStringList& lines, const QString& name = "users.csv")
    {
        const QString path = world.File(name);
        QByteArray content;
        for (const auto& line : lines) content += Sjis(line) + "\r\n";
        EXPECT_TRUE(test::WriteAll(path, content));
        return path;
    }
    ExecOutcome NewDb(const QString& input, const QString& db, NewDbOptions options = {})
    {
        NoProgress progress;
        return ExecuteConversion(InputPaths{input, true, db, QString()}, options, progress);
    }
    ExecOutcome Merge(const QString& input, const QString& db)
    {
        NoProgress progress;
        return ExecuteConversion(InputPaths{input, false, QString(), db}, {}, progress);
    }
    int64_t Count(const QString& db, const QString& sql)
    {
        SqliteDb conn;
        EXPECT_TRUE(conn.Open(db));
        auto query = conn.Prepare(sql);
        EXPECT_TRUE(bool(query));
        EXPECT_EQ(query->Next(), SqliteStatement::Step::Row) << sql.toStdString();
        return query->Int(0);
    }
    // Every row of the query, its columns joined by ",".
    QStringList Rows(const QString& db, const QString& sql)
    {
        SqliteDb conn;
        EXPECT_TRUE(conn.Open(db));
        auto query = conn.Prepare(sql);
        EXPECT_TRUE(bool(query)) << sql.toStdString();
        QStringList rows;
        while (query && query->Next() == SqliteStatement::Step::Row) {
            QStringList columns;
            for (int i = 0; i < query->ColumnCount(); ++i) columns << query->Text(i);
            rows << columns.join(u',');
        }
        return rows;
    }

    // The database refuses the user rows that meet the condition, after their
    // area rows were written: the user table is made anew with the condition
    // as a constraint (opening refuses a file with a trigger), its rows and
    // indexes as they were.
    static void RefuseUserRows(const QString& db, const QString& condition)
    {
        SqliteDb conn;
        ASSERT_TRUE(conn.Open(db));
        QString table;
        QStringList indexes;
        {
            auto query = conn.Query("SELECT type,sql FROM sqlite_master WHERE tbl_name='user_tbl' AND sql IS NOT NULL");
            ASSERT_TRUE(bool(query));
            while (query->Next() == SqliteStatement::Step::Row) {
                (query->Text(0) == "table" ? table : indexes.emplaceBack()) = query->Text(1);
            }
        }
        ASSERT_TRUE(table.endsWith(u')')) << table.toStdString();
        table.chop(1);
        const QStringList statements = QStringList{"ALTER TABLE user_tbl RENAME TO user_tbl_before",
                                                   table + ",CHECK(NOT(" + condition + ")))",
                                                   "INSERT INTO user_tbl SELECT * FROM user_tbl_before",
                                                   "DROP TABLE user_tbl_before"} +
                                       indexes;
        ASSERT_TRUE(conn.Begin());
        for (const QString& sql : statements) ASSERT_TRUE(conn.Exec(sql)) << sql.toStdString();
        ASSERT_TRUE(conn.Commit());
    }

    test::TempWorld world;
    ScopedRecordingUi ui;
};

}  // namespace kav::datashift::test_fixture
