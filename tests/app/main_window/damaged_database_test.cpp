// A database from elsewhere that is damaged, opened with the database
// command of the File menu and listed: each damage gives its message, the
// file stays as it was, and a good database opens afterwards. A hostile file
// (a view whose query never ends, a trigger that runs the file's own SQL)
// is refused before it is read or written; should that regress, the guard
// ends the test program instead of letting it hang.

#include "app/ui/user_list_view.h"
#include "core/db/kav_sqlite.h"
#include "tests/app/main_window/open_window_fixture.h"
#include "tests/support/hang_guard.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include <chrono>

namespace kav::test {
namespace {

struct Damage {
    const char* label;
    QStringList statements;  // run on a copy of a good database
    bool opens;              // the database opens
    bool shown;              // its user is listed and shown with command 203
    QStringList messages;    // what the administrator is shown, in order
};

const QString kOtherQdv = QStringLiteral("発行QDVが違います。");

// Every column of the user table and the area tables set to NULL.
QStringList NullEverywhere()
{
    QStringList statements;
    const QStringList userColumns = {"issue_status", "user_auto", "kav_username", "serialno", "data_status",
                                     "key_status",   "data_date", "key_date",     "user_data"};
    QStringList sets;
    for (const QString& column : userColumns) {
        sets << column + "=NULL";
    }
    for (const char* area : {"std1", "std2", "std3", "std4", "logon", "uarea", "ext1", "ext2", "ext3"}) {
        for (const char* part : {"_auto", "_update", "_status"}) {
            sets << QString::fromLatin1(area) + QString::fromLatin1(part) + "=NULL";
        }
    }
    statements << "UPDATE user_tbl SET " + sets.join(',');
    statements << "UPDATE std_tbl SET std_issue_status=NULL,std_auto=NULL,qdv_no=NULL,area_no=NULL,"
                  "areaname_auto=NULL,operator_id=NULL,invalid_date=NULL,s_pin=NULL,h_pin=NULL,std_data=NULL";
    return statements;
}

// A view in place of a table, whose query never ends: the recursion counts
// on for ever and no row passes the condition. It has the columns of the
// table's log twin, so that every query on the table prepares.
QStringList EndlessViewInPlaceOf(const QString& table)
{
    return {"DROP TABLE " + table,
            "CREATE VIEW " + table +
                " AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT t.* FROM c LEFT JOIN " +
                table + "_log t ON t.rowid=c.x WHERE c.x<0"};
}

class DamagedDatabaseTest : public OpenWindowTest {
protected:
    void SetUp() override
    {
        OpenWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        AddUser(QStringLiteral("taro"), QString(), true);
        goodPath = world.File("db/users.kvdb");
    }

    // A copy of the good database with the damage done to it.
    QString DamagedCopy(const Damage& damage)
    {
        const QString path = world.File(QStringLiteral("elsewhere/%1.kvdb").arg(++copies));
        EXPECT_TRUE(QDir().mkpath(world.File("elsewhere")));
        EXPECT_TRUE(QFile::copy(goodPath, path));
        SqliteDb db;
        EXPECT_TRUE(db.Open(path));
        for (const QString& statement : damage.statements) {
            EXPECT_TRUE(db.Exec(statement)) << damage.label << ": " << statement.toStdString();
        }
        EXPECT_TRUE(db.Close());
        return path;
    }

    static QByteArray Bytes(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Runs a menu item; the dialogs it opens are answered with OK or closed.
    void Run(const char* item)
    {
        QTimer answer;
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modals << QString::fromLatin1(modal->metaObject()->className());
                auto* ok = modal->findChild<QPushButton*>("Btn_OK");
                (ok ? ok : modal->findChild<QPushButton*>("Btn_Close"))->click();
            }
        });
        answer.start();
        window->Item(item)->trigger();
        ASSERT_TRUE(WaitUntil([] { return !QApplication::activeModalWidget(); }));
    }

    // Opens the file with the File menu's database command, as the
    // administrator picks it in the open dialog.
    void OpenWithMenu(const QString& path)
    {
        ui.service.PushFile(path);
        Run("MF_LogSettings");
    }

    // Lists the users with the Search button and shows the first with command 203.
    void ListAndShowFirst()
    {
        window->findChild<QPushButton*>("Btn_Find")->click();
        if (window->UserList().Count() > 0) {
            window->findChild<UserListView*>("ListView_Users")->selectRow(0);
            Run("MU_Show");
        }
    }

    QStringList modals;  // classes of the dialogs answered

    QString goodPath;
    int copies = 0;
};

TEST_F(DamagedDatabaseTest, EachDamageIsReportedAndLeavesTheFileAsItWas)
{
    const QString settingsRead = QStringLiteral("初期設定の取得に失敗しました。");
    const QString notOurs = QStringLiteral("指定されたファイルは本システムのデータベースではありません。");
    const QString foreignSchema =
        QStringLiteral("データベースに本システムが作成しないビュー、トリガーまたは通常でないテーブルがあります。");
    const std::vector<Damage> table = {
        {"missing user table", {"DROP TABLE user_tbl"}, false, false, {notOurs}},
        {"missing settings table", {"DROP TABLE settings_tbl"}, false, false, {notOurs}},
        {"settings block of text", {"UPDATE settings_tbl SET settings_datas='2561 bytes'"}, false, false, {settingsRead}},
        {"user block of another type", {"UPDATE user_tbl SET user_data=392"}, true, false, {kOtherQdv}},
        {"numbers of text", {"UPDATE user_tbl SET key_status='issued',std1_auto='one'"}, true, true, {}},
        {"NULL in every column", NullEverywhere(), true, false, {"登録されているデータはありません。"}},
        {"user block shorter than its record",
         {"UPDATE user_tbl SET user_data=substr(user_data,1,100)"},
         true,
         false,
         {kOtherQdv}},
        {"user block longer than its record",
         {"UPDATE user_tbl SET user_data=CAST(user_data||zeroblob(100) AS BLOB)"},
         true,
         true,
         {}},
        {"area block shorter than its record",
         {"UPDATE std_tbl SET std_data=substr(std_data,1,10)"},
         true,
         true,
         {}},
        {"area block longer than its record",
         {"UPDATE std_tbl SET std_data=CAST(std_data||zeroblob(1000) AS BLOB)"},
         true,
         true,
         {}},
        {"settings record shorter",
         {"UPDATE settings_tbl SET settings_datas=substr(settings_datas,1,100)"},
         true,
         true,
         {}},
        {"settings record longer",
         {"UPDATE settings_tbl SET settings_datas=CAST(settings_datas||zeroblob(3000) AS BLOB)"},
         true,
         true,
         {}},
        {"version from the future",
         {"UPDATE version_tbl SET major=9,minor=9,release=9,version_data=CAST(x'31003630'||zeroblob(300) AS BLOB)"},
         true,
         true,
         {}},
        {"key of another device", {"UPDATE qdv_tbl SET qdv_key=x'010203040506070800'"}, false, false, {kOtherQdv}},
        {"endless view in place of the user table", EndlessViewInPlaceOf("user_tbl"), false, false, {foreignSchema}},
        {"endless view in place of the standard area table",
         EndlessViewInPlaceOf("std_tbl"),
         false,
         false,
         {foreignSchema}},
        {"endless view beside the tables",
         {"CREATE VIEW counting AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c"},
         false,
         false,
         {foreignSchema}},
        {"trigger on the user table",
         {"CREATE TRIGGER foreign_sql AFTER UPDATE ON user_tbl BEGIN DELETE FROM std_tbl; END"},
         false,
         false,
         {foreignSchema}},
        // Opening stores the device key in an empty key table.
        {"trigger on the key table that opening fills",
         {"DELETE FROM qdv_tbl", "CREATE TRIGGER foreign_sql AFTER INSERT ON qdv_tbl BEGIN DELETE FROM user_tbl; END"},
         false,
         false,
         {foreignSchema}},
        {"settings table as a virtual table",
         {"DROP TABLE settings_tbl", "CREATE VIRTUAL TABLE settings_tbl USING fts4(list_showcolumns,settings_datas)"},
         false,
         false,
         {foreignSchema}},
        {"settings table without row ids",
         {"ALTER TABLE settings_tbl RENAME TO kept",
          "CREATE TABLE settings_tbl(list_showcolumns VARCHAR(16) PRIMARY KEY,settings_datas BLOB) WITHOUT ROWID",
          "INSERT INTO settings_tbl SELECT * FROM kept", "DROP TABLE kept"},
         false,
         false,
         {foreignSchema}},
    };
    for (const Damage& damage : table) {
        SCOPED_TRACE(damage.label);
        const QString path = DamagedCopy(damage);
        const QByteArray before = Bytes(path);
        ui.service.Clear();
        modals.clear();
        {
            const HangGuard guard(std::chrono::seconds(120), std::string("opening and listing: ") + damage.label);
            OpenWithMenu(path);
            EXPECT_EQ(window->DatabaseOpen(), damage.opens);
            if (window->DatabaseOpen()) {
                ListAndShowFirst();
            }
        }
        EXPECT_EQ(ui.service.MessageTexts(), damage.messages);
        EXPECT_EQ(modals.contains("kav::TFormProperty"), damage.shown) << modals.join(' ').toStdString();
        EXPECT_EQ(Bytes(path), before);

        // The program goes on: the good database opens and lists its user.
        ui.service.Clear();
        OpenWithMenu(goodPath);
        ASSERT_TRUE(window->DatabaseOpen()) << ui.service.MessageTexts().join('|').toStdString();
        window->findChild<QPushButton*>("Btn_Find")->click();
        EXPECT_EQ(ListedNames(), QStringList{"taro"});
    }
}

}  // namespace
}  // namespace kav::test
