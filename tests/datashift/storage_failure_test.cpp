// The conversion run from its window while the storage fails: every write
// or sync of a clean run in turn fails with a full disk or an I/O error.
// Whatever the library rolled back, the window never says the run completed
// unless every line is stored, says how many lines were lost when they were,
// and the same run completes once the storage works again.

#include "core/db/kav_sqlite.h"
#include "datashift/conversion_run.h"
#include "datashift/ui/dti_main_form.h"
#include "tests/datashift/converter_db_fixture.h"
#include "tests/datashift/qstring_print.h"
#include "tests/support/failing_storage.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/hang_guard.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>
#include <csignal>
#include <functional>

namespace kav::datashift {
namespace {

using namespace test_fixture;

const QString kCompleted = QStringLiteral("データの移行が完了しました。");

class ConversionStorageFailure : public ConverterDb {
protected:
    void SetUp() override
    {
        ConverterDb::SetUp();
        static int argc = 1;
        static char name[] = "datashift_tests";
        static char* argv[] = {name, nullptr};
        if (!qApp)
            new QApplication(argc, argv);
    }

    // Runs the window's conversion of input into db, new or merged, as a user does.
    QStringList RunFromWindow(const QString& input, const QString& db, bool newDb)
    {
        TFormDtIMain form;
        form.findChild<QLineEdit*>("Ed_ReadDB")->setText(input);
        if (newDb) {
            form.findChild<QLineEdit*>("Ed_NewDBName")->setText(db);
        } else {
            form.findChild<QRadioButton*>("RBtn_MergeDB")->click();
            form.findChild<QLineEdit*>("Ed_MergeDBName")->setText(db);
        }
        ui.service.Clear();
        form.findChild<QPushButton*>("Btn_Exec")->click();
        EXPECT_TRUE(form.isEnabled());
        return ui.service.MessageTexts();
    }

    QStringList Users(const QString& db)
    {
        if (!QFile::exists(db))
            return {};
        return Rows(db,
                    "SELECT kav_username FROM user_tbl WHERE kav_username LIKE 'line%' AND kav_username NOT LIKE '%z' "
                    "ORDER BY kav_username");
    }

    // The run from the window, failing at each point of a clean run: what
    // each failing run left, and the run again once the disk works (a new
    // database where none was left, else the lines merged into it).
    // journaling: each line journals pages of its own before the commit.
    void FailEverywhere(const QString& db, bool newDb, bool journaling, const std::function<void()>& putBack);

    // The three lines of the runs; in a merge their names fall between those
    // already registered, so each line journals pages of its own.
    const QStringList m_names{"line0100", "line1500", "line2900"};
    QString m_input;
};

// One failing run and what it must leave: the messages tell the truth about
// what is in the database, and the run completes once the fault is gone.
struct Seen {
    QStringList messages;
    QStringList users;
};

void ExpectTruthful(const Seen& seen, const QStringList& all)
{
    const bool completed = seen.messages.contains(kCompleted);
    if (completed) {
        EXPECT_EQ(seen.users, all) << "completed without every line stored";
        EXPECT_EQ(seen.messages.last(), kCompleted);
    } else {
        EXPECT_FALSE(seen.messages.isEmpty()) << "a run that did not complete says why";
    }
    for (const QString& text : seen.messages) {
        if (text.contains(QStringLiteral("件のデータはデータベースに登録されていません。"))) {
            EXPECT_TRUE(seen.users.isEmpty()) << "said lost, but stored";
        }
    }
    // A run that stored nothing and shows no failure would be lying.
    if (seen.users.isEmpty()) {
        EXPECT_FALSE(completed);
    }
}

void ConversionStorageFailure::FailEverywhere(const QString& db, bool newDb, bool journaling,
                                              const std::function<void()>& putBack)
{
    QStringList lines;
    for (const QString& name : m_names) lines << FullLine("", name);
    m_input = Input(lines);
    test::FailingStorage storage;
    ASSERT_EQ(RunFromWindow(m_input, db, newDb), QStringList{kCompleted});
    if (journaling) {
        ASSERT_GE(storage.Operations().find('S'), size_t(m_names.size())) << storage.Operations();
    }
    Seen seen;
    storage.ForEachFailure(
        putBack, [&] { seen.messages = RunFromWindow(m_input, db, newDb); },
        [&] {
            EXPECT_TRUE(!QFile::exists(db) || test::DatabaseIntact(db));
            seen.users = Users(db);
            ExpectTruthful(seen, m_names);
            if (!seen.users.isEmpty()) {
                return;  // stored; only the optimisation after the commit failed
            }
            const QStringList again = RunFromWindow(m_input, db, newDb && !QFile::exists(db));
            EXPECT_EQ(Users(db), m_names);
            EXPECT_EQ(again.value(again.size() - 1), kCompleted) << again.join('|').toStdString();
        });
}

TEST_F(ConversionStorageFailure, ANewDatabaseRunThatFailsAnywhereSaysSoAndARunAfterwardsCompletesIt)
{
    const QString db = world.File("new.kvdb");
    FailEverywhere(db, true, false, [&] { ASSERT_TRUE(QFile::remove(db)); });
}

TEST_F(ConversionStorageFailure, AMergeThatFailsAnywhereSaysSoAndARunAfterwardsCompletesIt)
{
    const QString db = world.File("merge.kvdb");
    ASSERT_TRUE(NewDb(Input({FullLine("", "first")}, "first.csv"), db).completed);
    ASSERT_TRUE(test::SeedUsers(db, "line", 3000));
    const QByteArray before = test::ReadAll(db);
    FailEverywhere(db, false, true, [&] {
        QFile::remove(db + "-journal");
        ASSERT_TRUE(test::WriteAll(db, before));
    });
}

// A merge target that is not one of this system's databases is refused
// before anything is written into it.
TEST_F(ConversionStorageFailure, AMergeIntoAnotherProgramsDatabaseOrAnEmptyFileLeavesItUnchanged)
{
    const QString foreign = world.File("other.kvdb");
    {
        SqliteDb conn;
        ASSERT_TRUE(conn.Open(foreign, SqliteDb::OpenMode::Create));
        ASSERT_TRUE(conn.Exec("CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)"));
    }
    const QString empty = world.File("empty.kvdb");
    ASSERT_TRUE(test::WriteAll(empty, QByteArray()));
    const QString input = Input({FullLine("", "line0001")});
    for (const QString& db : {foreign, empty}) {
        SCOPED_TRACE(db.toStdString());
        const QByteArray before = test::ReadAll(db);
        const QStringList shown = RunFromWindow(input, db, false);
        EXPECT_EQ(shown, QStringList{"データベースへのアクセスが失敗しました。"});
        EXPECT_EQ(test::ReadAll(db), before);
        EXPECT_FALSE(QFile::exists(db + "-journal"));
    }
}

// A database of ours from elsewhere that holds a view whose query never ends
// in place of the user table, or a trigger that would run its own SQL as the
// merge writes users: the merge is refused before it reads or writes, and the
// file stays as it was. Should that regress, the guard ends the program
// instead of letting it hang.
TEST_F(ConversionStorageFailure, AMergeIntoADatabaseWithAViewOrATriggerIsRefusedUnchanged)
{
    const QString good = world.File("good.kvdb");
    ASSERT_EQ(RunFromWindow(Input({FullLine("", "line0001")}), good, true), QStringList{kCompleted});
    const QList<QStringList> hostile = {
        {"DROP TABLE user_tbl",
         "CREATE VIEW user_tbl AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT t.* FROM c "
         "LEFT JOIN user_tbl_log t ON t.rowid=c.x WHERE c.x<0"},
        {"CREATE TRIGGER foreign_sql AFTER INSERT ON user_tbl BEGIN DELETE FROM user_tbl; END"},
    };
    const QString input = Input({FullLine("", "line0002")}, "more.csv");
    for (const QStringList& statements : hostile) {
        SCOPED_TRACE(statements.join(';').toStdString());
        const QString db = world.File(QStringLiteral("hostile%1.kvdb").arg(hostile.indexOf(statements)));
        ASSERT_TRUE(QFile::copy(good, db));
        {
            SqliteDb conn;
            ASSERT_TRUE(conn.Open(db));
            for (const QString& sql : statements) ASSERT_TRUE(conn.Exec(sql)) << sql.toStdString();
        }
        const QByteArray before = test::ReadAll(db);
        const test::HangGuard guard(std::chrono::seconds(120), "merging into " + db.toStdString());
        EXPECT_EQ(RunFromWindow(input, db, false),
                  QStringList{"データベースに本システムが作成しないビュー、トリガーまたは通常でないテーブルがあります。"});
        EXPECT_EQ(test::ReadAll(db), before);
        EXPECT_FALSE(QFile::exists(db + "-journal"));
    }
}

using test::ScopedFileSizeLimit;

// The error file is created, but the disk fills while refused lines go into
// it: the run says the write failed (not the opening), stops at that line,
// does not complete, and keeps what it stored before.
TEST_F(ConversionStorageFailure, AnErrorFileThatCannotBeWrittenStopsTheRunWithItsOwnMessage)
{
    QStringList lines{FullLine("", "line0001")};
    // Refused (the name is far too long) and written whole into the error file.
    for (int i = 0; i < 40; ++i) lines << FullLine("", QString(30000, QChar('x')));
    lines << FullLine("", "line0002");
    const QString input = Input(lines);
    const QString db = world.File("errors.kvdb");
    QStringList shown;
    {
        // Room for the database, not for the error file's 1.2 MB.
        const ScopedFileSizeLimit limit(512 * 1024);
        ASSERT_TRUE(limit.Set());
        ui.service.PushAnswer(MsgNo);
        shown = RunFromWindow(input, db, true);
    }
    const QString all = shown.join('|');
    EXPECT_FALSE(shown.contains(kCompleted)) << all.toStdString();
    EXPECT_TRUE(all.contains("エラー書き込み用ファイルの書き込みに失敗しました。")) << all.toStdString();
    EXPECT_FALSE(all.contains("オープンに失敗")) << all.toStdString();
    EXPECT_TRUE(shown.last().contains("行目以降は処理されていません。")) << all.toStdString();
    EXPECT_EQ(Users(db), QStringList{"line0001"});
    // An error file is whole or none: no file cut short, nor a question that offers one.
    EXPECT_FALSE(all.contains("ログファイルに出力しました")) << all.toStdString();
    EXPECT_EQ(QDir(world.Path()).entryList({QFileInfo(ErrorFilePath(input)).fileName() + "*"}, QDir::Files),
              QStringList{});

    // An error file that cannot even be created stops the run alike, with the opening's message.
    const QString blocked = Input({FullLine("", "line0003"), "not a line", FullLine("", "line0004")}, "blocked.csv");
    ASSERT_TRUE(QDir().mkpath(blocked + ".err"));
    const QString db2 = world.File("blocked.kvdb");
    shown = RunFromWindow(blocked, db2, true);
    EXPECT_EQ(shown,
              QStringList{"エラー書き込み用ファイルのオープンに失敗しました。\r\n\r\n2行目以降は処理されていません。"});
    EXPECT_EQ(Users(db2), QStringList{"line0003"});
}

}  // namespace
}  // namespace kav::datashift
