#include "tests/bulk/csv_db_fixture.h"

#include "core/binding/kav_lib.h"
#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"

#include <QDir>
#include <cstring>

namespace kav::test {

void CsvDbTest::SetUp()
{
    ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    ASSERT_TRUE(LoadKavDll(QStringLiteral("KAVQDV32.DLL")));
    std::memcpy(gStartupKeyId, "STARTKEY", 9);
    std::memcpy(gQdvNo, "12345", 6);
    CommandCode = 0;
    gUserIssueStatus = issue_state::kNone;
    gRemoteMode = false;
    gWinPassNoUpdate = false;
    UseNewDatabase(QStringLiteral("site.kvdb"));
}

void CsvDbTest::UseNewDatabase(const QString& name)
{
    ASSERT_TRUE(QDir().mkpath(m_world.File("db")));
    gDBPath = m_world.File("db/" + name);
    gDataFolder = m_world.File("db");
    ASSERT_TRUE(CreateAndOpenDatabase(gDBVersion, m_message, "40")) << m_message.toStdString();
    ASSERT_TRUE(LoadAreaNameList(m_message));
    ClearCurrentUserRecords();
}

void CsvDbTest::TearDown()
{
    if (InBatchMode()) {
        QString message;
        (void)EndDBBatch(message);
    }
    FreeKavDll(QStringLiteral("KAVQDV32.DLL"));
    CommandCode = 0;
    gUserIssueStatus = issue_state::kNone;
    ClearCurrentUserRecords();
    gAreaNameList.Clear();
    gDBPath.clear();
    gDataFolder.clear();
}

int64_t CsvDbTest::Value(const QString& sql)
{
    const QStringList values = Column(sql);
    return values.isEmpty() ? -1 : values.front().toLongLong();
}

QStringList CsvDbTest::Column(const QString& sql)
{
    QStringList values;
    QString message;
    const int rc = RunReading(message, [&](SqliteDb& db, QString&) {
        SqlStatementRef query = db.Query(sql);
        if (!query)
            return 9;
        while (query->Next() == SqliteStatement::Step::Row) values << query->Text(0);
        return 0;
    });
    EXPECT_EQ(rc, 0) << sql.toStdString();
    return values;
}

void CsvDbTest::Exec(const QString& sql)
{
    QString message;
    EXPECT_EQ(RunWriting(message, QString(), [&](SqliteDb& db, QString&) { return db.Exec(sql) ? 0 : 9; }), 0)
        << sql.toStdString();
}

QStringList CsvDbTest::ImportItems(const QMap<int, QString>& changes)
{
    QStringList items{"yamada", "AREA1", "SC1", "OP1", "20991231", "100000000", "1"};
    for (int i = 0; i < 18; ++i) items << QString();
    items << "taro" << "Taro Yamada" << "" << "ty" << "20991231" << "" << "CORP" << "staff" << ";000A9"
          << "1" << "0" << "1" << "1" << "Secret#1" << "2"
          << "" << "" << "" << "" << "" << "remark, with comma";
    for (auto it = changes.begin(); it != changes.end(); ++it) items[it.key()] = it.value();
    return items;
}

QStringList CsvDbTest::MergeItems(const QString& serial, const QMap<int, QString>& changes)
{
    return QStringList{serial} + ImportItems(changes);
}

QString CsvDbTest::WriteCsv(const QString& name, const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& line : lines) {
        const auto encoded = EncodeCodePage(line, kCodePageAnsi);
        EXPECT_TRUE(encoded.has_value()) << line.toStdString();
        bytes += encoded.value_or(QByteArray()) + "\r\n";
    }
    EXPECT_TRUE(QDir().mkpath(m_world.File("in")));
    const QString path = m_world.File("in/" + name);
    EXPECT_TRUE(WriteAll(path, bytes));
    return path;
}

}  // namespace kav::test
