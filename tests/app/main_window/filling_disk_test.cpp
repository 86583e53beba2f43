// The commands that write plain files, from the main window, while the disk
// fills part way through a file (its first byte, its middle, its last byte):
// afterwards each file holds its new content whole, its former content whole
// or is absent; the command says it wrote a file only when that file is
// whole, and says it failed otherwise; the same command completes once the
// space is back.
#include "card/remote_file/kav_remote_blocks.h"
#include "card/remote_file/kav_remote_write.h"
#include "core/state/kav_global.h"
#include "core/text/csv_file.h"
#include "core/state/named_codes.h"
#include "core/log/kav_history_log.h"
#include "platform/registry.h"
#include "remote/rovex_rules.h"
#include "remote/rovex_run.h"
#include "remote/ui/check_list_view.h"
#include "tests/app/desk_fixture.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/card_menu_fixture.h"
#include "tests/support/created_files_check.h"
#include "tests/support/plain_file_limit.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QDateEdit>
#include <QLineEdit>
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
    // The registry is rewritten whole for each value: after a failure it
    // holds the values as some write left them, so it parses, ends where a
    // write of it ends, and names one of the databases.
    static testing::AssertionResult RegistryWhole(const QStringList& dbFiles)
    {
        const QByteArray bytes = ReadAll(platform::RegistryFilePath());
        if (!bytes.endsWith('\n')) {
            return testing::AssertionFailure() << "the registry is cut short: " << bytes.size() << " bytes";
        }
        platform::RegistryKey key;
        const platform::RegResult opened =
            platform::Registry().OpenKey("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options", platform::kKeyRead, &key);
        if (!opened) {
            return testing::AssertionFailure() << "the registry: " << opened.message.toStdString();
        }
        const QString dbFile = key.ReadString("DBFile").value_or(QString());
        if (!dbFiles.contains(dbFile)) {
            return testing::AssertionFailure() << "the registry names the database " << dbFile.toStdString();
        }
        return testing::AssertionSuccess();
    }

    // The limit exists before the window opens its database (see its header).
    PlainFileLimit limit;
};

// --- Exports: a file of the user's choosing, over an earlier export. ---

struct ExportCase {
    const char* item;
    const char* done;  // the message that says the file was written
};

void PrintTo(const ExportCase& c, std::ostream* out)
{
    *out << c.item;
}

class ExportOnFillingDiskTest : public FillingDiskTest, public ::testing::WithParamInterface<ExportCase> {};

TEST_P(ExportOnFillingDiskTest, KeepsTheEarlierExportWholeUnlessItSaysItWroteTheNewOne)
{
    for (const QString name : {"abe", "ito", "udo"}) AddUser(name, QString(), true);
    RegisterOfficeUser("issued");  // what the export of issued users writes
    IssueThroughMenu("issued");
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

// --- The error files of the import and the merge: the refused lines. ---

class ErrorFileOnFillingDiskTest : public FillingDiskTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ErrorFileOnFillingDiskTest, IsWholeOrAbsentAndSaidOnlyWhenWhole)
{
    ASSERT_TRUE(QDir().mkpath(world.File("in")));
    const QString csv = world.File("in/users.csv");
    ASSERT_TRUE(WriteAll(csv, "bad1,NOAREA\r\nbad2,NOAREA\r\nbad3,NOAREA\r\n"));
    const QString path = gDataFolder + "/users.csv.err";
    const QString done = QStringLiteral("読み込みに失敗したデータをログファイルに出力しました。");
    const auto run = [&] {
        ui.service.Clear();
        ui.service.PushFile(csv);
        Item(GetParam())->trigger();
    };
    const QByteArray former = "an earlier error file\r\n";
    ASSERT_TRUE(WriteAll(path, former));
    run();
    ASSERT_TRUE(Said(done)) << ui.service.MessageTexts().join('|').toStdString();
    const QByteArray whole = ReadAll(path);
    ASSERT_GT(whole.size(), 0);
    limit.ForEachCut(
        whole.size(), [&] { ASSERT_TRUE(WriteAll(path, former)); }, run,
        [&] {
            EXPECT_TRUE(WholeOrAbsent(path, {former, whole}, true));
            if (ReadAll(path) != whole) {
                EXPECT_FALSE(Said(done)) << "an error file offered that is not whole";
                EXPECT_TRUE(Said(kErrorFileWriteFailed)) << ui.service.MessageTexts().join('|').toStdString();
            }
            EXPECT_TRUE(window->isEnabled());
            run();
            EXPECT_TRUE(Said(done));
            EXPECT_EQ(ReadAll(path), whole);
        });
}

INSTANTIATE_TEST_SUITE_P(Items, ErrorFileOnFillingDiskTest, ::testing::Values("MU_Import", "MU_Merge"),
                         [](const auto& info) { return std::string(info.param); });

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
            EXPECT_TRUE(RegistryWhole({first, second}));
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
        // A setting the shut-down writes back, other than the registry holds.
        if (!window->Item("MS_ShowDBName")->isChecked()) {
            window->Item("MS_ShowDBName")->trigger();
        }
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
            EXPECT_TRUE(RegistryWhole({gDBPath}));
            reopen();
            close();
            EXPECT_EQ(ReadAll(registry), closed);
        });
}

// --- Remote update files. ---

// A remote update file is whole when it has one of the two sizes the users'
// PCs accept.
testing::AssertionResult WholeUpdateFile(const QString& path)
{
    const qint64 size = QFileInfo(path).size();
    if (!QFile::exists(path) || (size != RemoteFileSize(true) && size != RemoteFileSize(false))) {
        return testing::AssertionFailure() << path.toStdString() << ": " << size << " bytes";
    }
    return testing::AssertionSuccess();
}

class RemoteFilesOnFillingDiskTest : public FillingDiskTest {
protected:
    QStringList UpdateFiles(const QString& name) const
    {
        const QDir folder(RemoteFilesFolder(gDataFolder));
        QStringList paths;
        for (const QString& file : folder.entryList({"KD-" + name + "-*"}, QDir::Files)) paths << folder.filePath(file);
        return paths;
    }
    // The register and the folder agree: a pending user has exactly one
    // update file, whole, and a user that is not pending has none.
    void ExpectFilesMatchTheRegister(const QString& name)
    {
        SCOPED_TRACE(name.toStdString());
        const QStringList files = UpdateFiles(name);
        if (IssueState(name) == issue_state::kPending) {
            ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
            EXPECT_TRUE(WholeUpdateFile(files[0]));
        } else {
            EXPECT_TRUE(files.isEmpty()) << files.join(' ').toStdString();
        }
    }
};

// The CSV list of remote update files: "成功" only for a user whose update
// file is whole under its name; a pass that wrote less says so.
TEST_F(RemoteFilesOnFillingDiskTest, ACsvListPassSaysSuccessOnlyForWholeFiles)
{
    RegisterOfficeUser("issued");
    IssueThroughMenu("issued");
    Item("MR_RemoteOn")->trigger();
    const QStringList names{"ra", "rb", "rc"};
    const QString list = WriteOfficeList(names);
    const QByteArray db = ReadAll(gDBPath);
    std::map<QString, QString> rows;
    const auto pass = [&] { rows = RunListPass(list, "issued"); };
    const auto restore = [&] {
        QFile::remove(gDBPath + "-journal");
        ASSERT_TRUE(WriteAll(gDBPath, db));
        QDir folder(RemoteFilesFolder(gDataFolder));
        for (const QString& file : folder.entryList(QDir::Files)) QFile::remove(folder.filePath(file));
    };
    pass();
    for (const QString& name : names) {
        ASSERT_EQ(rows[name], rovex_text::kSuccess) << name.toStdString();
        ASSERT_EQ(UpdateFiles(name).size(), 1);
    }
    const qint64 size = QFileInfo(UpdateFiles(names[0])[0]).size();
    limit.ForEachCut(size, restore, pass, [&] {
        int stored = 0;
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            ExpectFilesMatchTheRegister(name);
            const bool pending = IssueState(name) == issue_state::kPending;
            stored += pending ? 1 : 0;
            if (rows[name] == rovex_text::kSuccess) {
                EXPECT_TRUE(pending);
                ASSERT_EQ(UpdateFiles(name).size(), 1);
                EXPECT_TRUE(WholeUpdateFile(UpdateFiles(name)[0]));
            }
        }
        const QStringList shown = ui.service.MessageTexts();
        ExpectCreatedFilesNamedExist(shown, stored);
        for (const QString& text : shown) {
            for (const QString& part : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
                if (part.endsWith(QStringLiteral(".dat"))) {
                    EXPECT_TRUE(WholeUpdateFile(part));
                }
            }
        }
        if (std::any_of(names.begin(), names.end(), [&](const QString& name) { return rows[name] != rovex_text::kSuccess; })) {
            ExpectFailureShown();
        }
        // The space is back: the next pass writes every user that is not pending yet.
        pass();
        for (const QString& name : names) {
            EXPECT_EQ(IssueState(name), issue_state::kPending) << name.toStdString();
            ExpectFilesMatchTheRegister(name);
        }
    });
}

// A single remote command (a password change as a remote update): the user
// is pending exactly when its whole update file is there, the file is said
// to be made only then, and a failure is said.
class SingleRemoteOnFillingDiskTest : public RemoteFilesOnFillingDiskTest,
                                      public ::testing::WithParamInterface<const char*> {};

TEST_P(SingleRemoteOnFillingDiskTest, LeavesAWholeFileOrNone)
{
    const QString made = QStringLiteral("リモート更新ファイルを作成しました。");
    int next = 0;
    const auto issue = [&] {
        const QString name = QStringLiteral("rp%1").arg(next++);
        RegisterOfficeUser(name);
        NewCard();
        IssueThroughMenu(name);
        Item("MR_RemoteOn")->trigger();
        Select(name);
        return name;
    };
    const auto change = [&] {
        ui.service.Clear();
        gRemoteFilePath.clear();
        RemotePassChange(GetParam());
    };
    QString name = issue();
    change();
    Item("MR_RemoteOn")->trigger();
    ASSERT_EQ(IssueState(name), issue_state::kPending) << ui.service.MessageTexts().join('|').toStdString();
    ASSERT_TRUE(WholeUpdateFile(gRemoteFilePath));
    ASSERT_TRUE(Said(made));
    limit.ForEachCut(
        QFileInfo(gRemoteFilePath).size(), [&] { name = issue(); }, change,
        [&] {
            Item("MR_RemoteOn")->trigger();
            ExpectFilesMatchTheRegister(name);
            if (IssueState(name) != issue_state::kPending) {
                EXPECT_FALSE(Said(made)) << "said made, but not stored";
                ExpectFailureShown();
                Item("MR_RemoteOn")->trigger();
                Select(name);
                change();
                Item("MR_RemoteOn")->trigger();
                EXPECT_EQ(IssueState(name), issue_state::kPending)
                    << ui.service.MessageTexts().join('|').toStdString();
                ExpectFilesMatchTheRegister(name);
            }
        });
}

INSTANTIATE_TEST_SUITE_P(Items, SingleRemoteOnFillingDiskTest, ::testing::Values("MK_PassChange_H", "MK_PassChange_S"),
                         [](const auto& info) { return std::string(info.param); });

// --- Files of the card and logon commands. ---

// The shared-key name file: over the file of the same area, written before.
TEST_F(FillingDiskTest, AKeyNameFileIsTheFormerOrTheNewOneWhole)
{
    const QString folder = world.File("keys");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath("KAV_Office.kvk");
    const auto write = [&](const QString& prefix) {
        WhenModalOf("kav::TFormKeyName", [&](QWidget* dialog) {
            for (int i = 0; i < 9; ++i) {
                dialog->findChild<QLineEdit*>(QStringLiteral("Ed_Key%1Name").arg(i))->setText(prefix + QString::number(i));
            }
            dialog->findChild<QLineEdit*>("Ed_SaveFolder")->setText(folder);
            if (QFile::exists(path)) {
                ui.service.PushAnswer(MsgOk);  // replace the file of the same area
            }
            dialog->findChild<QPushButton*>("Btn_OK")->click();
            static_cast<QDialog*>(dialog)->reject();
        });
        ui.service.Clear();
        Item("MK_KeyNameFile")->trigger();
    };
    const QString done = QStringLiteral("キー名称ファイルを作成しました。");
    write("door ");
    ASSERT_TRUE(Said(done)) << ui.service.MessageTexts().join('|').toStdString();
    const QByteArray former = ReadAll(path);
    write("gate ");
    const QByteArray whole = ReadAll(path);
    ASSERT_NE(former, whole);
    limit.ForEachCut(
        whole.size(), [&] { ASSERT_TRUE(WriteAll(path, former)); }, [&] { write("gate "); },
        [&] {
            EXPECT_TRUE(WholeOrAbsent(path, {former, whole}, false));
            if (ReadAll(path) != whole) {
                EXPECT_FALSE(Said(done));
                ExpectFailureShown();
            }
            write("gate ");
            EXPECT_TRUE(Said(done));
            EXPECT_EQ(ReadAll(path), whole);
        });
}

// The history log: records of a fixed size, appended by each command that
// stores a user; a record cut short is taken back and the failure said. A
// password change as a remote update (no card, whose simulation keeps files
// too): its update file, new, fits below the limit, its records do not.
TEST_F(RemoteFilesOnFillingDiskTest, APasswordChangeLeavesTheHistoryLogInWholeRecords)
{
    int next = 0;
    QString name;
    qint64 before = 0;
    const auto prepare = [&] {
        name = QStringLiteral("h%1").arg(next++);
        RegisterOfficeUser(name);
        NewCard();
        IssueThroughMenu(name);
        Item("MR_RemoteOn")->trigger();
        Select(name);
        before = QFileInfo(gHistoryFile.fileName()).size();
    };
    const auto change = [&] {
        ui.service.Clear();
        RemotePassChange("MK_PassChange_H");
        Item("MR_RemoteOn")->trigger();
    };
    prepare();
    // Earlier records, so that the log ends past the size of an update file.
    QFile log(gHistoryFile.fileName());
    ASSERT_TRUE(log.open(QIODevice::Append));
    ASSERT_TRUE(log.write(QByteArray(2 * RemoteFileSize(true) / kHistoryRecordSize * kHistoryRecordSize, '\0')) > 0);
    log.close();
    before = QFileInfo(gHistoryFile.fileName()).size();
    change();
    ASSERT_EQ(IssueState(name), issue_state::kPending) << ui.service.MessageTexts().join('|').toStdString();
    const qint64 records = QFileInfo(gHistoryFile.fileName()).size() - before;
    ASSERT_GT(records, 0);
    ASSERT_EQ(records % kHistoryRecordSize, 0);
    limit.ForEachCut(
        records, prepare, change,
        [&] {
            const qint64 size = QFileInfo(gHistoryFile.fileName()).size();
            EXPECT_EQ(size % kHistoryRecordSize, 0) << "a record cut short: " << size;
            ExpectFilesMatchTheRegister(name);
            if (size != before + records) {
                EXPECT_TRUE(Said("操作履歴の書き込みに失敗しました。"))
                    << ui.service.MessageTexts().join('|').toStdString();
            }
            // The next change writes its records whole after the ones kept.
            prepare();
            change();
            EXPECT_EQ(IssueState(name), issue_state::kPending);
            EXPECT_EQ(QFileInfo(gHistoryFile.fileName()).size(), before + records);
        },
        [&] { return before; });
}

// The logon registration file of the issued users, over an earlier one.
TEST_F(FillingDiskTest, ALogonRegistrationFileIsTheFormerOrTheNewOneWhole)
{
    RegisterOfficeUser("la");
    IssueThroughMenu("la");
    ASSERT_TRUE(QDir().mkpath(world.File("out")));
    const QString path = world.File("out/users.kavle");
    const QString done = QStringLiteral("ログオンユーザー登録ファイルを作成しました。");
    const auto create = [&] {
        WhenModalOf("kav::TFormLogonFile", [&](QWidget* dialog) {
            dialog->findChild<QPushButton*>("Btn_Search")->click();
            ui.service.PushFile(path);
            dialog->findChild<QAction*>("MF_CreateFile")->trigger();
            static_cast<QDialog*>(dialog)->reject();
        });
        ui.service.Clear();
        Item("MF_LogonFile")->trigger();
    };
    const QByteArray former = "an earlier registration file";
    ASSERT_TRUE(WriteAll(path, former));
    create();
    ASSERT_TRUE(Said(done)) << ui.service.MessageTexts().join('|').toStdString();
    const QByteArray whole = ReadAll(path);
    limit.ForEachCut(
        whole.size(), [&] { ASSERT_TRUE(WriteAll(path, former)); }, create,
        [&] {
            EXPECT_TRUE(WholeOrAbsent(path, {former, whole}, false));
            if (ReadAll(path) != whole) {
                EXPECT_FALSE(Said(done));
                ExpectFailureShown();
            }
            create();
            EXPECT_TRUE(Said(done));
            EXPECT_EQ(ReadAll(path), whole);
        });
}

// Emergency codes for several days: the owner-only list, and the
// emergency log's record of their handing out.
TEST_F(FillingDiskTest, EmergencyCodesLeaveAWholeListAndWholeLogLines)
{
    WhenModalOf("kav::TFormSettings", [](QWidget* dialog) {
        dialog->findChild<QCheckBox*>("Chk_MultiEmgLogonPass")->setChecked(true);
        dialog->findChild<QPushButton*>("Btn_OK")->click();
    });
    Item("MO_Settings")->trigger();
    ASSERT_TRUE(gEmgPasswordMultiDate);
    RegisterOfficeUser("ea");
    IssueThroughMenu("ea");
    const QDir lists(QDir(gDataFolder).filePath("Emg Files"));
    const QDir logs(QDir(gDataFolder).filePath("Emg Log Files"));
    const QString done = QStringLiteral("指定された日数分のログオン緊急パスワードのファイルを作成しました。");
    QString code;
    const auto make = [&] {
        code.clear();
        WhenModalOf("kav::TFormLogonPass", [&](QWidget* dialog) {
            dialog->findChild<QPushButton*>("Btn_Search")->click();
            dialog->findChild<CheckListView*>("ListView_LogonUsers")->selectRow(0);
            dialog->findChild<QDateEdit*>("DtPicker_PWDate")->setDate(QDate(2024, 12, 31));
            dialog->findChild<QLineEdit*>("Ed_PCName")->setText("PC-01");
            dialog->findChild<QLineEdit*>("Ed_Days")->setText("3");
            dialog->findChild<QPushButton*>("Btn_Exec")->click();
            code = dialog->findChild<QLineEdit*>("Ed_UrgCode")->text();
            static_cast<QDialog*>(dialog)->reject();
        });
        ui.service.Clear();
        Item("MF_LogonPass")->trigger();
    };
    const auto logLines = [&] {
        QStringList lines;
        for (const QString& file : logs.entryList(QDir::Files)) {
            const QByteArray bytes = ReadAll(logs.filePath(file));
            EXPECT_TRUE(bytes.isEmpty() || bytes.endsWith("\r\n")) << "a log line cut short";
            lines += QString::fromUtf8(bytes).split("\r\n", Qt::SkipEmptyParts);
        }
        return lines;
    };
    make();
    ASSERT_TRUE(Said(done)) << ui.service.MessageTexts().join('|').toStdString();
    ASSERT_EQ(lists.entryList(QDir::Files).size(), 1);
    const QString path = lists.filePath(lists.entryList(QDir::Files)[0]);
    const QByteArray whole = ReadAll(path);
    qsizetype logged = logLines().size();
    ASSERT_EQ(logged, 1);
    limit.ForEachCut(
        whole.size(), [&] { QFile::remove(path); }, make,
        [&] {
            EXPECT_TRUE(WholeOrAbsent(path, {whole}, true));
            EXPECT_FALSE(code.isEmpty()) << "the codes are shown";
            const qsizetype now = logLines().size();
            EXPECT_TRUE(now == logged || now == logged + 1);
            if (!QFile::exists(path)) {
                EXPECT_FALSE(Said(done));
                ExpectFailureShown();
            }
            if (now == logged) {
                // Codes on screen whose handing out is not on record: said.
                ExpectFailureShown();
            }
            logged = now;
            QFile::remove(path);
            make();
            EXPECT_TRUE(Said(done));
            EXPECT_EQ(ReadAll(path), whole);
            EXPECT_EQ(logLines().size(), ++logged);
        });
}

}  // namespace
}  // namespace kav::test
