// The commands that write plain files, from the main window, while the disk
// fills part way through a file (its first byte, its middle, its last byte):
// afterwards each file holds its new content whole, its former content whole
// or is absent; the command says it wrote a file only when that file is
// whole, and says it failed otherwise; the same command completes once the
// space is back.
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "platform/registry.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/card_menu_fixture.h"
#include "tests/support/plain_file_limit.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>

namespace kav::test {
namespace {

class FillingDiskTest : public CardMenuTest {
protected:
    void SetUp() override
    {
        StartOnNewDatabase();
        ui.service.Clear();
    }

    bool Said(const QString& start) const
    {
        const QStringList texts = ui.service.MessageTexts();
        return std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return text.startsWith(start); });
    }
    // The command ended with an error message.
    void ExpectFailureShown() const
    {
        ASSERT_FALSE(ui.service.Messages().empty()) << "a failed command says so";
        EXPECT_EQ(ui.service.Messages().back().icon, MsgIcon::Error)
            << ui.service.MessageTexts().join('|').toStdString();
    }
    static qint64 Size(const QString& path) { return QFileInfo(path).size(); }

    // The limit exists before the window opens its database (see its header).
    PlainFileLimit limit;
};

// --- Exports: a file of the user's choosing, over an earlier export. ---

struct ExportCase {
    const char* item;
    const char* done;  // the message that says the file was written
};

class ExportOnFillingDiskTest : public FillingDiskTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportOnFillingDiskTest, KeepsTheEarlierExportWholeUnlessItSaysItWroteTheNewOne)
{
    for (const QString name : {"abe", "ito", "udo"}) AddUser(name, QString(), true);
    ASSERT_GE(SearchAndSelect("abe"), 0);
    ASSERT_TRUE(QDir().mkpath(world.File("out")));
    const QString path = world.File("out/users.csv");
    const QByteArray former = "an earlier export\r\n";
    const auto run = [&] {
        ui.service.Clear();
        ui.service.PushFile(path);
        ui.service.PushAnswer(MsgNo);  // the file's place is not shown
        Item(GetParam().item)->trigger();
    };
    ASSERT_TRUE(WriteAll(path, former));
    run();
    ASSERT_TRUE(Said(GetParam().done)) << ui.service.MessageTexts().join('|').toStdString();
    const QByteArray whole = ReadAll(path);
    ASSERT_GT(whole.size(), former.size());
    limit.ForEachCut(
        whole.size(), [&] { ASSERT_TRUE(WriteAll(path, former)); }, run,
        [&] {
            EXPECT_TRUE(WholeOrAbsent(path, {former, whole}, false));
            if (ReadAll(path) != whole) {
                EXPECT_FALSE(Said(GetParam().done)) << "said written over a file that is not";
                ExpectFailureShown();
            }
            EXPECT_TRUE(window->isEnabled());
            run();
            EXPECT_TRUE(Said(GetParam().done)) << ui.service.MessageTexts().join('|').toStdString();
            EXPECT_EQ(ReadAll(path), whole);
        });
}

INSTANTIATE_TEST_SUITE_P(Items, ExportOnFillingDiskTest,
                         ::testing::Values(ExportCase{"MF_CSV_All", "ＣＳＶファイルに出力しました。"},
                                           ExportCase{"MF_CSV_Def", "ＣＳＶファイルに出力しました。"},
                                           ExportCase{"MF_ListExport", "ＣＳＶファイルに出力しました。"}),
                         [](const auto& info) { return std::string(info.param.item); });

// --- The registry: written when a database is opened and at shut-down. ---

TEST_F(FillingDiskTest, OpeningADatabaseLeavesTheRegistryWhole)
{
    const QString registry = world.RegistryPath();
    const QString first = gDBPath;
    const QString second = world.File("db/second.kvdb");
    ASSERT_TRUE(QFile::copy(first, second));
    const auto open = [&](const QString& path) {
        ui.service.Clear();
        ui.service.PushFile(path);
        WhenModalOf("kav::TFormPWForce",
                    [](QWidget* pwForce) { pwForce->findChild<QPushButton*>("Btn_OK")->click(); });
        Item("MF_LogSettings")->trigger();
        ASSERT_TRUE(WaitUntil([&] { return window->DatabaseOpen() && !QApplication::activeModalWidget(); }));
    };
    open(second);
    const QByteArray onSecond = ReadAll(registry);
    open(first);
    const QByteArray onFirst = ReadAll(registry);
    ASSERT_NE(onFirst, onSecond);
    limit.ForEachCut(
        onSecond.size(), [&] { open(first); }, [&] { open(second); },
        [&] {
            EXPECT_TRUE(WholeOrAbsent(registry, {onFirst, onSecond}, false));
            open(first);
            open(second);
            EXPECT_EQ(ReadAll(registry), onSecond);
        });
}

TEST_F(FillingDiskTest, ShutDownLeavesTheRegistryWhole)
{
    const QString registry = world.RegistryPath();
    bool first = true;
    const auto reopen = [&] {
        window.reset();
        window = std::make_unique<TFormStavoMain>();
        if (first) {
            // The forced-change reminder, shown on this first start only.
            WhenModalOf("kav::TFormPWForce", [](QWidget* pwForce) {
                pwForce->findChild<QCheckBox*>("Chk_NotShowWindow")->setChecked(true);
                pwForce->findChild<QPushButton*>("Btn_OK")->click();
            });
            first = false;
        }
        window->show();
        if (!WaitUntil([&] { return window->DatabaseOpen() && !QApplication::activeModalWidget(); })) {
            window.reset();
            FAIL() << "no start after the shut-down: " << ui.service.MessageTexts().join('|').toStdString();
        }
        // A setting the shut-down writes back, changed since the start.
        window->Item("MS_ShowDBName")->trigger();
    };
    const auto close = [&] {
        ui.service.Clear();
        if (window) {
            window->Item("MF_Exit")->trigger();
        }
    };
    const QByteArray before = ReadAll(registry);
    reopen();
    const QByteArray opened = ReadAll(registry);
    close();
    const QByteArray closed = ReadAll(registry);
    ASSERT_NE(closed, opened);
    limit.ForEachCut(
        closed.size(),
        [&] {
            ASSERT_TRUE(WriteAll(registry, before));
            reopen();
            ASSERT_EQ(ReadAll(registry), opened);
        },
        close,
        [&] {
            EXPECT_TRUE(WholeOrAbsent(registry, {opened, closed}, false));
            reopen();
            close();
            EXPECT_EQ(ReadAll(registry), closed);
        });
}

}  // namespace
}  // namespace kav::test
