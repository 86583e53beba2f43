/*
 * Exercises a registry kept as a .reg text file, mostly through Registry and RegistryKey and at
 * the end through RegDocument alone. The fixture gives each test its own world with its own
 * registry file, and the tests compare two views of the same data: what the key methods return and
 * the bytes found on disk. A change is on disk when the call returns, so keys opened later, or by
 * another process, see it. Refused calls are checked twice, for the status they return and for the
 * file they must leave as it was.
 */
#include "platform/reg_document.h"
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include "tests/support/test_support.h"

namespace kav::platform {
namespace {

using kav::test::ReadAll;
using kav::test::WriteAll;

// Ends in a bare line feed because that is how the file is written, even when it was read with
// CRLF endings.
const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00\n");

class RegistryTest : public ::testing::Test {
protected:
    kav::test::TempWorld world;
    // Declared after world, so it is constructed once the environment is set up and destroyed
    // before the world is.
    Registry reg;  // follows KAV_REGISTRY of the world

    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function that returns void.
    // After a failure the test goes on with whatever key holds.
    RegistryKey Create(const QString& path)
    {
        RegistryKey key;
        // The 32-bit view flag does not change where the key lands: the file shows the plain path,
        // and Open finds the key without the flag.
        const RegResult r = reg.CreateKey(path, kKeyWrite | kKeyWow64_32Key, &key);
        EXPECT_TRUE(r.Ok()) << r.message.toStdString();
        return key;
    }
    RegistryKey Open(const QString& path)
    {
        RegistryKey key;
        const RegResult r = reg.OpenKey(path, kKeyRead, &key);
        EXPECT_TRUE(r.Ok()) << r.message.toStdString();
        return key;
    }
};

TEST_F(RegistryTest, FollowsTheEnvironmentAndTheXdgDefault)
{
    EXPECT_EQ(reg.FilePath(), world.RegistryPath());
    // The null value takes KAV_REGISTRY out of play, so the path is derived from XDG_CONFIG_HOME
    // instead. Both settings last until the end of the test body.
    kav::test::ScopedEnv noRegistry("KAV_REGISTRY", QString());
    kav::test::ScopedEnv config("XDG_CONFIG_HOME", world.File("cfg"));
    EXPECT_EQ(RegistryFilePath(), world.File("cfg/kav-keydesk/registry.reg"));
}

TEST_F(RegistryTest, WritesTheRegFormatAndReadsItBack)
{
    // The leading backslash is dropped: the section line below goes straight from the root name to
    // SOFTWARE, and Open finds the key without it.
    RegistryKey key = Create("\\SOFTWARE\\Tavrenne\\Kav Keydesk\\Options");
    ASSERT_TRUE(key.WriteString("DBFile", "/home/a/users.kvdb").Ok());
    ASSERT_TRUE(key.WriteDword("ShowUserCount", 1).Ok());
    ASSERT_TRUE(key.WriteDword("Big", 0xFFFFFFFFu).Ok());
    ASSERT_TRUE(key.WriteString("DBFile", "/home/b/users.kvdb").Ok());  // replaces in place

    // Values stand in the order they were first written, so the second write of DBFile leaves it
    // ahead of ShowUserCount. Numbers come out as eight lower-case hex digits: 1 is 00000001.
    EXPECT_EQ(ReadAll(world.RegistryPath()), kHeader +
                                                 "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrenne\\Kav Keydesk\\Options]\n"
                                                 "\"DBFile\"=\"/home/b/users.kvdb\"\n"
                                                 "\"ShowUserCount\"=dword:00000001\n"
                                                 "\"Big\"=dword:ffffffff\n");

    const RegistryKey again = Open("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options");
    EXPECT_EQ(again.ReadString("dbfile"), QString("/home/b/users.kvdb"));  // names ignore case
    EXPECT_EQ(again.ReadDword("ShowUserCount"), 1u);
    EXPECT_EQ(again.ReadDword("Big"), 0xFFFFFFFFu);
}

TEST_F(RegistryTest, MissingIsNotEmptyAndTypesAreKeptApart)
{
    RegistryKey key = Create("SOFTWARE\\K");
    ASSERT_TRUE(key.WriteString("Empty", "").Ok());
    ASSERT_TRUE(key.WriteDword("Zero", 0).Ok());
    const RegistryKey k = Open("SOFTWARE\\K");
    EXPECT_EQ(k.ReadString("Empty"), QString(""));
    EXPECT_EQ(k.ReadString("Absent"), std::nullopt);
    EXPECT_EQ(k.ReadDword("Zero"), 0u);
    EXPECT_EQ(k.ReadDword("Absent"), std::nullopt);
    // Reading a value as the wrong type gives nullopt, just as an absent one does. ValueType is
    // what tells the two apart: Empty has no dword to give, yet its type is String.
    EXPECT_EQ(k.ReadDword("Empty"), std::nullopt);
    EXPECT_EQ(k.ReadString("Zero"), std::nullopt);
    EXPECT_EQ(k.ValueType("Empty"), RegValueType::String);
    EXPECT_EQ(k.ValueType("Zero"), RegValueType::Dword);
    EXPECT_EQ(k.ValueType("Absent"), RegValueType::Missing);
}

TEST_F(RegistryTest, OpeningNeverCreates)
{
    RegistryKey key;
    EXPECT_EQ(reg.OpenKey("SOFTWARE\\Tavrenne\\Kav Keydesk", kKeyRead, &key).status, RegStatus::NotFound);
    EXPECT_FALSE(QFile::exists(world.RegistryPath()));

    RegistryKey deep = Create("SOFTWARE\\A\\B\\C");
    // Compared again after the opens below, to show that neither opening an implied key nor
    // failing to find one writes to the file.
    const QByteArray before = ReadAll(world.RegistryPath());
    // Keys above a stored key exist, as they do after importing a .reg file.
    const RegistryKey a = Open("SOFTWARE\\A");
    RegistryKey b;
    ASSERT_TRUE(a.OpenSubKey("B", kKeyRead, &b).Ok());
    // The path of a subkey is joined from its parent's and carries no root name.
    EXPECT_EQ(b.Path(), QString("SOFTWARE\\A\\B"));
    RegistryKey missing;
    EXPECT_EQ(a.OpenSubKey("Options", kKeyRead, &missing).status, RegStatus::NotFound);
    EXPECT_EQ(ReadAll(world.RegistryPath()), before);

    RegistryKey options;
    // Key a was opened with kKeyRead, which does not stop it from creating a key below itself.
    ASSERT_TRUE(a.CreateSubKey("Options", kKeyWrite, &options).Ok());
    EXPECT_TRUE(Open("SOFTWARE\\A\\Options").IsOpen());
}

TEST_F(RegistryTest, EscapesRoundTrip)
{
    // The final backslash is the hard part: left single, it would escape the closing quote and the
    // value would never end. Each backslash and each quote gets a backslash in front, so the four
    // characters \"Ka become \\\"Ka. Value names follow the same rule.
    const QString tricky = QStringLiteral("C:\\Program Files\\\"Kav\" 鍵\\");
    RegistryKey key = Create("SOFTWARE\\E");
    ASSERT_TRUE(key.WriteString("Na\"me\\", tricky).Ok());
    EXPECT_TRUE(
        ReadAll(world.RegistryPath())
            .contains(QStringLiteral("\"Na\\\"me\\\\\"=\"C:\\\\Program Files\\\\\\\"Kav\\\" 鍵\\\\\"").toUtf8()));
    EXPECT_EQ(Open("SOFTWARE\\E").ReadString("Na\"me\\"), tricky);

    // A value with a line break cannot be stored in the format: refused, not mangled.
    EXPECT_EQ(key.WriteString("Multi", "a\nb").status, RegStatus::Invalid);
    // The refused write must not leave a half-stored value behind either.
    EXPECT_EQ(Open("SOFTWARE\\E").ValueType("Multi"), RegValueType::Missing);
}

TEST_F(RegistryTest, ReadsAHandWrittenFileAndKeepsWhatItDoesNotUse)
{
    // Input that the key methods would not write themselves: a byte order mark, CRLF endings, a
    // comment, a hex value continued on a second line, and an upper-case DWORD with a single
    // digit.
    const QByteArray text =
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
        "; kept comment\r\n"
        "\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrenne\\ProductsInfo\\Kav Keydesk]\r\n"
        "\"InstallPath\"=\"/opt/kav\\\\bin\"\r\n"
        "@=\"default\"\r\n"
        "\"Bin\"=hex:01,02,\\\r\n"
        "  03\r\n"
        "\"Flag\"=DWORD:1\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\r\n"
        "\"X\"=\"y\"\r\n";
    ASSERT_TRUE(WriteAll(world.RegistryPath(), text));
    RegistryKey key = Open("SOFTWARE\\Tavrenne\\ProductsInfo\\Kav Keydesk");
    EXPECT_EQ(key.ReadString("InstallPath"), QString("/opt/kav\\bin"));
    EXPECT_EQ(key.ReadString(""), QString("default"));
    EXPECT_EQ(key.ReadDword("Flag"), 1u);
    EXPECT_EQ(key.ValueType("Bin"), RegValueType::Other);

    // Adding one value writes the whole document out again, so this is where unread parts could
    // get lost. The fragments below join their lines with a bare line feed because CRLF endings
    // are not kept.
    ASSERT_TRUE(key.WriteString("Version", "1.0.1.36").Ok());
    const QByteArray after = ReadAll(world.RegistryPath());
    for (const char* kept : {"; kept comment", "\"Bin\"=hex:01,02,\\\n  03", "@=\"default\"",
                             "[HKEY_CURRENT_USER\\Software\\Other]\n\"X\"=\"y\"", "\"Version\"=\"1.0.1.36\""}) {
        EXPECT_TRUE(after.contains(kept)) << kept << "\n" << after.toStdString();
    }
}

TEST_F(RegistryTest, DeletesValuesAndKeyTrees)
{
    RegistryKey key = Create("SOFTWARE\\T\\Kav\\Options");
    ASSERT_TRUE(key.WriteDword("A", 1).Ok());
    ASSERT_TRUE(key.WriteDword("B", 2).Ok());
    // Deleting ignores case as reading does, so "a" removes "A" and the second delete finds
    // nothing.
    ASSERT_TRUE(key.DeleteValue("a").Ok());
    EXPECT_EQ(key.DeleteValue("A").status, RegStatus::NotFound);
    EXPECT_EQ(Open("SOFTWARE\\T\\Kav\\Options").ValueType("A"), RegValueType::Missing);
    EXPECT_EQ(Open("SOFTWARE\\T\\Kav\\Options").ReadDword("B"), 2u);

    Create("SOFTWARE\\T\\Kav2");
    // Removes the key with everything below it. The match has to stop at a backslash: as plain
    // text, SOFTWARE\T\Kav is also the start of SOFTWARE\T\Kav2.
    ASSERT_TRUE(reg.DeleteKey("SOFTWARE\\T\\Kav").Ok());
    RegistryKey gone;
    EXPECT_EQ(reg.OpenKey("SOFTWARE\\T\\Kav\\Options", kKeyRead, &gone).status, RegStatus::NotFound);
    EXPECT_EQ(reg.OpenKey("SOFTWARE\\T\\Kav", kKeyRead, &gone).status, RegStatus::NotFound);
    EXPECT_TRUE(Open("SOFTWARE\\T\\Kav2").IsOpen());  // a sibling with a longer name stays
    EXPECT_EQ(reg.DeleteKey("SOFTWARE\\T\\Kav").status, RegStatus::NotFound);

    // The parent stays when the only key below it goes.
    ASSERT_TRUE(reg.DeleteKey("SOFTWARE\\T\\Kav2").Ok());
    // T was never created by name and existed only as the parent of stored keys. It would vanish
    // with Kav2 if the delete did not keep it.
    EXPECT_TRUE(Open("SOFTWARE\\T").IsOpen());

    // Writing through a key that was deleted meanwhile fails instead of bringing it back.
    RegistryKey stale = Create("SOFTWARE\\Stale");
    ASSERT_TRUE(reg.DeleteKey("SOFTWARE\\Stale").Ok());
    // A RegistryKey does not keep its key alive; the write looks for it in the file as it is now.
    EXPECT_EQ(stale.WriteDword("X", 1).status, RegStatus::NotFound);
    EXPECT_EQ(reg.OpenKey("SOFTWARE\\Stale", kKeyRead, &gone).status, RegStatus::NotFound);
}

TEST_F(RegistryTest, RefusesKeyPathsTheFileCannotHold)
{
    RegistryKey key;
    // An empty component, in the middle or after a trailing backslash, has no name to store, and a
    // closing bracket would end the section line early. One leading backslash before a real path
    // is accepted, as other tests show.
    for (const char* bad : {"", "\\", "SOFTWARE\\\\X", "SOFTWARE\\X\\", "SOFT]WARE"}) {
        EXPECT_EQ(reg.CreateKey(bad, kKeyWrite, &key).status, RegStatus::Invalid) << bad;
    }
    EXPECT_FALSE(QFile::exists(world.RegistryPath()));
}

TEST_F(RegistryTest, MalformedFileIsReportedWithLineAndNeverRewritten)
{
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"REGEDIT4\n", 1},
        {"Windows Registry Editor Version 5.00\n\"A\"=\"b\"\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"unclosed\n", 3},
        {"Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\S]\n\"A\"=dword:123456789\n", 4},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"bad \\n escape\"\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\S\n", 2},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\S]\n\"A\"=qword:1\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"\xff\"\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\S]\n\"A\"=hex:01,\\\n", 3},
        {"Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"x\" junk\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(WriteAll(world.RegistryPath(), c.text));
        RegistryKey key;
        RegResult r = reg.OpenKey("S", kKeyRead, &key);
        EXPECT_EQ(r.status, RegStatus::Malformed);
        // The message begins with the file's path and the line number, so a user can find the spot
        // and mend it by hand.
        EXPECT_TRUE(r.message.startsWith(world.RegistryPath() + QStringLiteral(", line %1: ").arg(c.line)))
            << r.message.toStdString();

        // Creating and deleting have to parse the file before they can change it, so they fail the
        // same way and the bytes stay as they were.
        r = reg.CreateKey("S\\New", kKeyWrite, &key);
        EXPECT_EQ(r.status, RegStatus::Malformed);
        EXPECT_EQ(reg.DeleteKey("S").status, RegStatus::Malformed);
        EXPECT_EQ(ReadAll(world.RegistryPath()), QByteArray(c.text));
    }

    // A key opened before the file went bad cannot write over it either.
    ASSERT_TRUE(WriteAll(world.RegistryPath(), kHeader.toUtf8()));
    RegistryKey key = Create("S");
    const QByteArray broken = kHeader.toUtf8() + "[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"x\n";
    ASSERT_TRUE(WriteAll(world.RegistryPath(), broken));
    // The write reads the file again instead of relying on what was there when the key was opened;
    // otherwise it would replace the broken text and lose it.
    EXPECT_EQ(key.WriteDword("B", 1).status, RegStatus::Malformed);
    EXPECT_EQ(ReadAll(world.RegistryPath()), broken);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing)
{
    Create("SOFTWARE\\Shared");
    // Four children with 40 writes each make 160 distinct names, c0_0 to c3_39. Each write
    // replaces the whole file, so without a lock held from reading to replacing, one child would
    // overwrite another's values.
    constexpr int kChildren = 4;
    constexpr int kValues = 40;
    std::vector<pid_t> children;
    for (int c = 0; c < kChildren; ++c) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Each write opens the key afresh, as separate program runs would.
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                RegistryKey key;
                if (!Registry().OpenKey("SOFTWARE\\Shared", kKeyWrite, &key).Ok() ||
                    !key.WriteDword(QStringLiteral("c%1_%2").arg(c).arg(i), static_cast<quint32>(c * 1000 + i)).Ok()) {
                    ++failures;
                }
            }
            // Leaves without running exit handlers or flushing buffers copied from the parent. The
            // exit code carries the result because gtest failures recorded in a child do not reach
            // the parent.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // WIFEXITED comes first because the exit code means something only for a child that was
        // not killed by a signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const RegistryKey key = Open("SOFTWARE\\Shared");
    for (int c = 0; c < kChildren; ++c) {
        for (int i = 0; i < kValues; ++i) {
            EXPECT_EQ(key.ReadDword(QStringLiteral("c%1_%2").arg(c).arg(i)), static_cast<quint32>(c * 1000 + i));
        }
    }
}

TEST_F(RegistryTest, AWriteRemovesTheTemporariesOfAKilledWriterAndNothingElse)
{
    Create("S");
    const QString file = world.RegistryPath();
    // A temporary is the registry file's own path, a dot and exactly six ASCII letters or digits.
    const QStringList stale = {file + ".AbCdEf", file + ".x1Y2z3"};
    // Not the writer's temporaries: its lock, other lengths, another file's.
    const QStringList kept = {file + ".lock", file + ".AbCdE", file + ".AbCdEfG", file + ".Ab-dEf",
                              world.File("other.reg.AbCdEf"), world.File("registry.regAbCdEf")};
    // Planted after Create, whose own write would have removed the stale ones too early.
    for (const QString& path : stale + kept) {
        ASSERT_TRUE(WriteAll(path, "left"));
    }
    RegistryKey key = Open("S");
    ASSERT_TRUE(key.WriteDword("A", 1).Ok());
    for (const QString& path : stale) {
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    }
    for (const QString& path : kept) {
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    }
}

}  // namespace
}  // namespace kav::platform

namespace kav::platform {
namespace {

// The parser takes one carriage return as part of the line ending, so "; head\r\r\n" is read as ";
// head\r". Written back with a bare line feed it would become "; head\r\n" and lose that character
// at the next read, so such a line has to go out as \r\r\n.
TEST(RegDocumentTest, ALineEndingInACarriageReturnKeepsItAcrossRewrites)
{
    // Comments and the continuation lines of a raw value; a continuation line
    // ending in "\\\r" ends the value, and must still end it once rewritten.
    const QByteArray file("Windows Registry Editor Version 5.00\r\n; head\r\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\X]\r\n"
                          "; note\r\r\n\"A\"=\"b\"\r\n"
                          "\"Bin\"=hex:01,\\\r\n 02\r\r\n"
                          "\"Cut\"=hex:01,\\\r\n 02,\\\r\r\n\"C\"=dword:1\r\n");
    QString error;
    auto document = RegDocument::Parse(file, QStringLiteral("x.reg"), &error);
    ASSERT_TRUE(document) << error.toStdString();
    QByteArray written = document->Serialize();
    // The first output may differ from the input, as CRLF becomes a line feed and dword:1 gains
    // its zeros. From then on, each rewrite must reproduce the same bytes.
    for (int rewrite = 0; rewrite < 3; ++rewrite) {
        auto again = RegDocument::Parse(written, QStringLiteral("x.reg"), &error);
        ASSERT_TRUE(again) << error.toStdString();
        ASSERT_EQ(again->Serialize(), written) << rewrite;
        written = again->Serialize();
    }
    EXPECT_TRUE(written.contains("; head\r\r\n"));
    EXPECT_TRUE(written.contains("; note\r\r\n"));
    EXPECT_TRUE(written.contains("\n 02\r\r\n"));
    // The second line of Cut ends in a carriage return, not a backslash, so the value stops there.
    // The padded 00000001 proves that C was parsed as a value of its own and not swallowed as raw
    // text.
    EXPECT_TRUE(written.contains("\n 02,\\\r\r\n\"C\"=dword:00000001\n"));
}

}  // namespace
}  // namespace kav::platform
