/*
 * Runs CheckInputData on real files in a temporary folder and compares its message, ok flag and
 * focus field with what is expected. One test walks a table of paths through the checks of the
 * source file, then of a new database or a merge target. The other covers a merge target that a
 * running program has open, which depends on two things outside the paths: a held named mutex and
 * the DBFile value in the registry. Both tests start from the three files the fixture writes, so
 * an expected message depends on those names.
 */
#include "datashift/input_checks.h"

#include "platform/instance_names.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "tests/datashift/qstring_print.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

namespace kav::datashift {
namespace {

class InputChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(test::WriteAll(world.File("users.csv"), "x\n"));
        // This file exists, so its refusal in the table comes from the upper-case extension and
        // not from a missing file.
        ASSERT_TRUE(test::WriteAll(world.File("users.CSV"), "x\n"));
        ASSERT_TRUE(test::WriteAll(world.File("old.kvdb"), "db"));
    }
    QString P(const QString& name) const { return world.File(name); }

    test::TempWorld world;
    // Declared after world because its initialiser reads world.Path(); swapping the two would use
    // a folder not yet constructed.
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", world.Path()};
};

// One row of the table: newDb selects which of the two target fields receives target. An empty
// message means the paths are accepted, and focus is then None.
struct PathCase {
    QString readDb;
    bool newDb;
    QString target;
    const char* message;
    InputField focus;
};

TEST_F(InputChecks, ChecksRunInOrderWithTheirMessagesAndFocus)
{
    const QString base = world.Path();
    // The first six rows leave the target empty as well, yet expect the source's message, which
    // fixes that the source is checked first. The row users.csv/new.kvdb uses a plain file as a
    // folder, so that creating the folder has to fail.
    const PathCase cases[] = {
        {"", true, "", "移行元となるDB情報ファイルを指定してください。", InputField::ReadDb},
        {P("users.CSV"), true, "", "DB情報ファイルには“.csv”形式のファイルのみ指定可能です。", InputField::ReadDb},
        {"users.csv", true, "", "DB情報ファイルが存在するフォルダを指定してください。", InputField::ReadDb},
        {"rel/users.csv", true, "", "DB情報ファイルのパス形式が正しくありません。", InputField::ReadDb},
        {base + "/.csv", true, "", "DB情報ファイルのパス形式が正しくありません。", InputField::ReadDb},
        {P("none.csv"), true, "", "指定されたDB情報ファイルが存在しません。", InputField::ReadDb},
        {P("users.csv"), true, "", "データの移行先となるDBファイル名を指定してください。", InputField::NewDbName},
        {P("users.csv"), false, "", "データの移行先となるDBファイル名を指定してください。", InputField::MergeDbName},
        // new database
        {P("users.csv"), true, P("new.KVDB"), "DBファイルの末尾には拡張子“.kvdb”が必要です。", InputField::NewDbName},
        {P("users.csv"), true, "new.kvdb", "移行先のDBファイルを作成するフォルダを指定してください。",
         InputField::NewDbName},
        {P("users.csv"), true, "a/new.kvdb", "DBファイルのパス形式が正しくありません。", InputField::NewDbName},
        {P("users.csv"), true, base + "/　 .kvdb", "DBファイル名にスペースのみの文字列を使用することはできません。",
         InputField::NewDbName},
        {P("users.csv"), true, P("old.kvdb"), "指定されたDBファイルは既に存在します。", InputField::NewDbName},
        {P("users.csv"), true, "/no-such-drive-kav/a/new.kvdb",
         "DBファイルの移行先として指定されたドライブは存在しません。", InputField::NewDbName},
        {P("users.csv"), true, P("users.csv/new.kvdb"),
         "DBファイルを作成するフォルダの生成に失敗しました。正しいフォルダ名が指定されているか確認してください。",
         InputField::NewDbName},
        {P("users.csv"), true, P("a/b/new.kvdb"), "", InputField::None},
        // merge
        {P("users.csv"), false, P("old.kvdb2"), "DBファイルの末尾には拡張子“.kvdb”が必要です。",
         InputField::MergeDbName},
        {P("users.csv"), false, "old.kvdb", "移行先のDBファイルが存在するフォルダを指定してください。",
         InputField::MergeDbName},
        {P("users.csv"), false, base + "/ .kvdb", "DBファイル名にスペースのみの文字列を使用することはできません。",
         InputField::MergeDbName},
        {P("users.csv"), false, P("none.kvdb"), "移行先となるDBファイルが存在しません。", InputField::MergeDbName},
        {P("users.csv"), false, P("old.kvdb"), "", InputField::None},
    };
    for (const auto& c : cases) {
        const InputCheck check = CheckInputData(
            InputPaths{c.readDb, c.newDb, c.newDb ? c.target : QString(), c.newDb ? QString() : c.target});
        EXPECT_EQ(check.message, QString::fromUtf8(c.message))
            << c.readDb.toStdString() << " " << c.target.toStdString();
        // ok and message must agree: a refusal carries a text, an acceptance carries none.
        EXPECT_EQ(check.ok, check.message.isEmpty());
        EXPECT_EQ(check.focus, c.focus) << c.target.toStdString();
    }
    // The missing folders of a new database were created by the check.
    EXPECT_TRUE(QDir(P("a/b")).exists());
}

// The refusal needs the mutex held and DBFile naming the same file as the target; taking away
// either one lets the merge through.
TEST_F(InputChecks, MergeIntoTheFileTokendeskHasOpenIsRefusedHoweverItIsTyped)
{
    // The folder must exist for sub/../old.kvdb to resolve on disk.
    ASSERT_TRUE(QDir(world.Path()).mkdir("sub"));
    ASSERT_TRUE(QFile::link(P("old.kvdb"), P("link.kvdb")));
    platform::RegistryKey options;
    ASSERT_TRUE(
        platform::Registry().CreateKey("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options", platform::kKeyWrite, &options).Ok());
    // Stored in another spelling than the targets below, so comparing the texts alone would miss
    // the match.
    ASSERT_TRUE(options.WriteString("DBFile", P("sub/../old.kvdb")).Ok());
    ASSERT_TRUE(test::WriteAll(P("other.kvdb"), "db"));

    const QString refused = "このDBファイルは現在Keydeskで開かれているため編集できません。";
    auto merge = [&](const QString& target) {
        return CheckInputData(InputPaths{P("users.csv"), false, QString(), target}).message;
    };
    // tokendesk does not run: no refusal.
    EXPECT_EQ(merge(P("old.kvdb")), "");

    // Holding the mutex stands for the running program, from here to the end of the test.
    platform::NamedMutex tokendesk(platform::kTokendeskMutexName);
    ASSERT_TRUE(tokendesk.IsHeld());
    EXPECT_EQ(merge(P("old.kvdb")), refused);
    EXPECT_EQ(merge(P("link.kvdb")), refused);
    EXPECT_EQ(merge(world.Path() + "/./sub/../old.kvdb"), refused);
    EXPECT_EQ(merge(P("other.kvdb")), "");
    // With the mutex still held but no file recorded, the same target is accepted again.
    ASSERT_TRUE(options.DeleteValue("DBFile").Ok());
    EXPECT_EQ(merge(P("old.kvdb")), "");
}

}  // namespace
}  // namespace kav::datashift
