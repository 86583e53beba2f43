// Bulk commands from the main window's menu while the storage fails: each
// write or sync of a clean run in turn fails with a full disk or an I/O
// error. Whatever the library rolled back, what the run said it stored is
// stored, a run that lost lines ends with a failure message that says so,
// and running the command again once the disk works completes it.
#include "app/ui/delete_form.h"
#include "core/db/kav_db_connection.h"
#include "core/text/code_page.h"
#include "core/text/csv_line.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/open_window_fixture.h"
#include "tests/bulk/csv_db_fixture.h"
#include "tests/support/failing_storage.h"

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <algorithm>

namespace kav::test {
namespace {

const QString kLost = QStringLiteral("件のデータはデータベースに登録されていません。");

class BatchStorageTest : public OpenWindowTest {
protected:
    // The users of the runs (not the seeds, not the first user) in the register, any state.
    QStringList Stored(const QString& prefix)
    {
        QStringList names;
        QString message;
        (void)RunReading(message, [&](SqliteDb& db, QString&) {
            SqlStatementRef q =
                db.Query(QStringLiteral("SELECT kav_username FROM user_tbl WHERE kav_username LIKE "
                                        ":p AND kav_username NOT LIKE '%z' AND kav_username NOT LIKE '%a' "
                                        "ORDER BY kav_username"),
                         SqlParams().Text(":p", prefix + "%"));
            while (q && q->Next() == SqliteStatement::Step::Row) names << q->Text(0);
            return 0;
        });
        return names;
    }
    // The file as it is now, and putting it back (same file: the window holds it).
    void Snapshot() { m_snapshot = ReadAll(gDBPath); }
    void Restore()
    {
        QFile::remove(gDBPath + "-journal");
        ASSERT_TRUE(WriteAll(gDBPath, m_snapshot));
    }
    QString WriteCsv(const QStringList& lines)
    {
        QByteArray bytes;
        for (const QString& line : lines) bytes += *EncodeCodePage(line, kCodePageAnsi) + "\r\n";
        const QString path = world.File("users.csv");
        EXPECT_TRUE(WriteAll(path, bytes));
        return path;
    }
    QStringList Import(const char* item, const QString& path)
    {
        ui.service.Clear();
        ui.service.PushFile(path);
        window->Item(item)->trigger();
        EXPECT_TRUE(window->isEnabled());
        EXPECT_EQ(window->StatusPanelText(1), "");
        return ui.service.MessageTexts();
    }
    // The bulk deletion of every user offered: the rows marked deleted, and the messages.
    QStringList Delete(QStringList& marked)
    {
        QStringList shown;
        marked.clear();
        WhenModal([&](QWidget* dialog) {
            auto* form = static_cast<TFormDelete*>(dialog);
            ui.service.Clear();
            ui.service.PushAnswer(MsgOk);
            form->findChild<QPushButton*>("Btn_AllDelete")->click();
            for (const TDeleteDataItem& item : form->List()) {
                if (item.Deleted())
                    marked << item.userName;
            }
            shown = ui.service.MessageTexts();
            form->reject();
        });
        window->Item("MU_MultiDelete")->trigger();
        return shown.isEmpty() ? ui.service.MessageTexts() : shown;
    }

    QByteArray m_snapshot;
};

TEST_F(BatchStorageTest, ImportAndMergeThatFailAnywhereStoreAllOrNothingAndSayWhich)
{
    struct Case {
        const char* item;
        bool merge;
    };
    for (const Case& c : {Case{"MU_Import", false}, Case{"MU_Merge", true}}) {
        SCOPED_TRACE(c.item);
        const QString prefix = c.merge ? "mrg" : "imp";
        ASSERT_TRUE(SeedUsers(gDBPath, prefix, 1200));
        const QStringList names{prefix + "0100", prefix + "0600", prefix + "1100"};
        QStringList lines;
        int serial = c.merge ? 1000 : 0;
        for (const QString& name : names) {
            lines << JoinCsvItems(
                c.merge
                    ? CsvDbTest::MergeItems(QStringLiteral("%1").arg(++serial, 16, 10, QLatin1Char('0')), {{0, name}})
                    : CsvDbTest::ImportItems({{0, name}}));
        }
        // The area name of the lines registered first, so that the catalogue
        // in memory agrees with every copy of the file put back.
        ASSERT_EQ(Import("MU_Import", WriteCsv({JoinCsvItems(CsvDbTest::ImportItems({{0, prefix + "0000a"}}))})),
                  QStringList());
        const QString path = WriteCsv(lines);
        Snapshot();
        FailingStorage storage;
        ASSERT_EQ(Import(c.item, path), QStringList()) << "a clean run says nothing";
        ASSERT_EQ(Stored(prefix), names);
        ASSERT_GE(storage.Operations().find('S'), size_t(names.size())) << storage.Operations();
        QStringList shown;
        storage.ForEachFailure([&] { Restore(); }, [&] { shown = Import(c.item, path); },
                               [&] {
                                   ASSERT_TRUE(DatabaseIntact(gDBPath));
                                   const QStringList stored = Stored(prefix);
                                   if (!stored.isEmpty()) {
                                       // Committed; only the optimisation after it failed.
                                       EXPECT_EQ(stored, names);
                                       for (const QString& text : shown) EXPECT_FALSE(text.contains(kLost));
                                       return;
                                   }
                                   // Lost: a failure message that says so (later ones may be
                                   // of the disk that is still full).
                                   ASSERT_FALSE(shown.isEmpty());
                                   EXPECT_EQ(ui.service.Messages().back().icon, MsgIcon::Error);
                                   EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& text) {
                                       return text.startsWith("データベースの更新が失敗しました。");
                                   })) << shown.join('|').toStdString();
                                   // The disk works again: the same file completes.
                                   EXPECT_EQ(Import(c.item, path), QStringList());
                                   EXPECT_EQ(Stored(prefix), names);
                               });
        Restore();
    }
}

TEST_F(BatchStorageTest, BulkDeletionThatFailsAnywhereMarksOnlyWhatItDeleted)
{
    const QStringList names{"del0100", "del0600", "del1100"};
    for (const QString& name : names) AddUser(name);
    ASSERT_TRUE(SeedUsers(gDBPath, "del", 1200));
    Snapshot();
    FailingStorage storage;
    QStringList marked;
    const QStringList clean = Delete(marked);
    ASSERT_EQ(marked, names) << clean.join('|').toStdString();
    ASSERT_EQ(clean.value(clean.size() - 1), "3件 削除しました。") << clean.join('|').toStdString();
    ASSERT_TRUE(Stored("del").isEmpty());
    ASSERT_GE(storage.Operations().find('S'), size_t(names.size())) << storage.Operations();
    QStringList shown;
    storage.ForEachFailure([&] { Restore(); }, [&] { shown = Delete(marked); },
                           [&] {
                               ASSERT_TRUE(DatabaseIntact(gDBPath));
                               QStringList left = names;
                               for (const QString& name : marked) left.removeAll(name);
                               EXPECT_EQ(Stored("del"), left)
                                   << "marked deleted but still registered, or the other way round";
                               if (left.isEmpty()) {
                                   return;
                               }
                               ASSERT_FALSE(shown.isEmpty());
                               EXPECT_FALSE(shown.last().endsWith("削除しました。")) << shown.join('|').toStdString();
                               // None deleted: never a message that names some of them as the ones not deleted.
                               if (left == names) {
                                   const auto none = [](const QString& text) {
                                       return text.startsWith(
                                                  QStringLiteral("選択されたユーザーを1件も削除できませんでした。")) ||
                                              text.contains(QStringLiteral("（ほか2件）"));
                                   };
                                   EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), none))
                                       << shown.join('|').toStdString();
                               }
                               (void)Delete(marked);
                               EXPECT_EQ(marked, left);
                               EXPECT_TRUE(Stored("del").isEmpty());
                           });
}

}  // namespace
}  // namespace kav::test
