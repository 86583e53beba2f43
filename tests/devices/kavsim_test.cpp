// kavsim from the shell, and the preparation script that run.sh sources.
#include "tests/devices/device_fixture.h"

#include "platform/host_info.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

namespace kav::test {
namespace {

// Each call is a separate process, so steps share only what kavsim keeps in the test's device
// folder.
ProgramRun Kavsim(const QStringList& arguments)
{
    return RunProgram(QStringLiteral("kavsim"), arguments);
}

// Runs the steps as one story in which each depends on the state left by those before it, so the
// order of the table matters. At the end the test process itself opens the card, to prove that the
// settings reach the libraries.
TEST(KavsimTest, CommandsEndToEnd)
{
    TempWorld world;
    struct Step {
        QStringList arguments;
        int exitCode;
        QString outContains;
    };
    // Exit code 1 means that the state does not allow the command, such as a second init or an
    // unknown card; 2 means that the arguments are wrong, such as a four-digit QDV number or a
    // nine-character ID. Serial numbers ignore case, so "...66ff" is refused as a duplicate of
    // "...66FF".
    const Step steps[] = {
        {{"--help"}, 0, "card show"},
        {{"card", "show"}, 1, ""},
        {{"admin", "list"}, 1, ""},
        {{"init", "--qdv-number", "1234"}, 2, ""},
        {{"init", "--qdv-number", "54321"}, 0, ""},
        {{"init"}, 1, ""},
        {{"admin", "add", "ZURIV001", "pass-word1"}, 0, ""},
        {{"admin", "add", "ZURIV001", "other"}, 1, ""},
        {{"admin", "add", "ADMIN001", "pass"}, 2, ""},
        {{"admin", "add", "ZURIV0012", "pass"}, 2, ""},
        {{"admin", "add", "ZURIV002", "12345678901"}, 2, ""},
        {{"admin", "list"}, 0, "ZURIV001"},
        {{"card", "new", "--serial", "00112233445566FF"}, 0, "00112233445566FF"},
        {{"card", "new", "--serial", "00112233445566ff"}, 1, ""},
        {{"card", "new", "--serial", "XYZ"}, 2, ""},
        {{"card", "new", "--fingerprint", "--serial", "A0A0A0A0A0A0A0A0"}, 0, "A0A0A0A0A0A0A0A0"},
        {{"card", "show"}, 0, "A0A0A0A0A0A0A0A0"},
        {{"card", "insert", "00112233445566ff"}, 0, ""},
        {{"card", "show"}, 0, "00112233445566FF"},
        {{"card", "insert", "0000000000000000"}, 1, ""},
        {{"card", "remove"}, 0, ""},
        {{"card", "remove"}, 1, ""},
        {{"card", "queue", "A0A0A0A0A0A0A0A0"}, 0, ""},
        {{"inject", "KavIcOpen", "1", "9920"}, 0, ""},
        {{"inject", "KavIcFoo", "1", "9920"}, 2, ""},
        {{"inject", "KavIcOpen", "x", "9920"}, 2, ""},
        {{"journal", "--clear"}, 0, ""},
        {{"bogus"}, 2, ""},
        {{}, 2, ""},
    };
    for (const Step& step : steps) {
        const ProgramRun run = Kavsim(step.arguments);
        EXPECT_EQ(run.exitCode, step.exitCode) << step.arguments.join(' ').toStdString() << "\n"
                                               << run.err.toStdString();
        // An empty expected text is contained in any output, so such steps check only the exit
        // code.
        EXPECT_TRUE(run.out.contains(step.outContains)) << step.arguments.join(' ').toStdString();
        if (step.exitCode != 0) {
            EXPECT_FALSE(run.err.isEmpty()) << "a clear error: " << step.arguments.join(' ').toStdString();
        }
    }
    // The injected status and the queued card reach a program using the libraries.
    Status st;
    // The steps leave an empty reader, one queued card and one injected status. The first open
    // uses up the injection, and the second gets the queued card.
    EXPECT_EQ(KavIcOpen(0, st), 0x9920);
    ASSERT_EQ(KavIcOpen(0, st), 0);
    KavIcClose(st);
    EXPECT_TRUE(Kavsim({"journal"}).out.contains(QStringLiteral("KavIcOpen port=0 -> 9920 (injected)")));
}

// The procedures that inject accepts are named where a user looks for them:
// in the help, from the simulator's own table, and in the README as the help
// lists them; each of them is accepted.
TEST(KavsimTest, HelpAndReadmeNameEveryProcedureThatInjectAccepts)
{
    TempWorld world;
    const ProgramRun help = Kavsim({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    const QString marker = QStringLiteral("Procedures of inject:\n");
    ASSERT_TRUE(help.out.contains(marker));
    // Splitting at white space ignores how the help breaks its lines, but the comparison with the
    // table still checks the order and the completeness of the names.
    const QStringList listed = help.out.section(marker, 1).split(QRegularExpression(QStringLiteral("\\s+")),
                                                                  Qt::SkipEmptyParts);
    QStringList table;
    // The table ends where KavSimProcedureName returns null.
    for (int i = 0; const char* name = KavSimProcedureName(i); ++i) {
        table << QString::fromLatin1(name);
    }
    EXPECT_EQ(listed, table);
    EXPECT_TRUE(table.contains(QStringLiteral("KavIcOpen")));
    EXPECT_TRUE(table.contains(QStringLiteral("KavDeleteFile")));
    for (const QString& name : table) {
        EXPECT_EQ(KavSimInject(name.toLatin1().constData(), 1, "9920"), KAV_SIM_OK) << name.toStdString();
    }

    QFile readme(QStringLiteral(KAV_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    QString helpLines;
    // Rebuilds the help's lines with an indent of four spaces, as a Markdown code block. The
    // README must contain them as one unbroken piece, so a procedure added to the table needs the
    // same change there.
    for (const QString& line : help.out.section(marker, 1).split(u'\n', Qt::SkipEmptyParts)) {
        helpLines += QStringLiteral("    ") + line.trimmed() + u'\n';
    }
    EXPECT_TRUE(QString::fromUtf8(readme.readAll()).contains(helpLines)) << helpLines.toStdString();
}

// Fills a card with easily recognised secrets, then looks for them in both output forms. The
// second half checks that the harmless facts are still shown.
TEST(KavsimTest, ShowNeverRevealsPasswordsOrKeys)
{
    TempWorld world;
    ASSERT_EQ(Kavsim({"init"}).exitCode, 0);
    ASSERT_EQ(Kavsim({"card", "new", "--serial", "0123456789ABCDEF"}).exitCode, 0);
    Status st;
    ASSERT_EQ(KavIcOpen(0, st), 0);
    // Key and password changes need a passed issuer check, so this comes before the secrets are
    // written.
    ASSERT_EQ(KavIcCheckPassword(0, 1, kIssuer, st), 0);
    const uint8_t key[8] = {0xDE, 0xAD, 0xBE, 0xEF, 0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(KavIcChangeKey(0, key, st), 0);
    ASSERT_EQ(KavIcChangePassword(1, "SECRET-ISSUER", st), 0);
    ASSERT_EQ(KavIcSetAreaName(0, "STD-ONE", st), 0);
    // One wrong try is made on purpose; it shows up below as 4 tries left in entry 7 of the areas.
    EXPECT_NE(KavIcZbeCheckPassword(1, 1, "WRONG-PW"), 0);
    KavIcClose(st);
    ASSERT_EQ(KavSimSetLogonVersion(4, 0), KAV_SIM_OK);

    const ProgramRun text = Kavsim({"card", "show"});
    ASSERT_EQ(text.exitCode, 0);
    const ProgramRun json = Kavsim({"card", "show", "--json"});
    ASSERT_EQ(json.exitCode, 0);
    for (const QString& out : {text.out, json.out}) {
        EXPECT_FALSE(out.contains(QStringLiteral("SECRET-ISSUER")));
        // The key repeats DEADBEEF so that a hexadecimal dump in either case is caught.
        EXPECT_FALSE(out.contains(QStringLiteral("deadbeef"), Qt::CaseInsensitive));
        // Both factory passwords begin with this text, so one search covers the owner and the
        // issuer.
        EXPECT_FALSE(out.contains(QStringLiteral("QX-PR")));
    }
    const QJsonObject card = QJsonDocument::fromJson(json.out.toUtf8()).object();
    EXPECT_EQ(card.value("serial").toString(), QStringLiteral("0123456789ABCDEF"));
    // 4E is the hexadecimal form of 'N', the first byte of a normal card.
    EXPECT_EQ(card.value("dfinf1").toString().left(2), QStringLiteral("4E"));
    const QJsonArray areas = card.value("areas").toArray();
    ASSERT_EQ(areas.size(), 9);
    EXPECT_EQ(areas[0].toObject().value("name").toString(), QStringLiteral("STD-ONE"));
    EXPECT_TRUE(areas[0].toObject().value("issued").toBool());
    // The logon version set above as 4 and 0 is shown as two digits each.
    EXPECT_EQ(areas[4].toObject().value("version").toString(), QStringLiteral("0400"));
    EXPECT_EQ(areas[7].toObject().value("issuer_tries_left").toInt(), 4);
    EXPECT_FALSE(card.value("fingerprint").toObject().value("present").toBool());
}

// Runs the preparation script twice in the same folder. The first run must produce a login that
// works, a card in the reader and the registry key; the second must change nothing in the QDV and
// print nothing.
TEST(PrepareScriptTest, PreparesOnceAndWritesTheRegistryKeys)
{
    TempWorld world;
    const QString script = QStringLiteral(KAV_SOURCE_DIR "/scripts/prepare.sh");
    // The strict shell options turn a failing command or an unset variable into a nonzero exit
    // code, which the checks below can see.
    const QString command =
        QStringLiteral("set -euo pipefail; source '%1'; kav_prepare '%2'").arg(script, platform::ProgramFolder());
    // The login is printed last, by its own step.
    QProcess first;
    // Added to the first run only. The second run leaves it out, so its output can be required to
    // be empty.
    const QString printLogin = QStringLiteral("; kav_print_login '%1'").arg(platform::ProgramFolder());
    first.start(QStringLiteral("bash"), {"-c", command + printLogin});
    ASSERT_TRUE(first.waitForFinished(30000));
    ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(first.readAllStandardOutput());
    // Captures the ID and the password, each up to the next white space, to try them on the QDV.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("ID:\\s+(ZURIV\\S+)\\s+password:\\s+(\\S+)")).match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();

    Status st;
    uint16_t value = 0;
    char qdvNo[5];
    EXPECT_EQ(KavQdvCheckOperatorPassword(m.captured(1).toLatin1().constData(), m.captured(2).toLatin1().constData(),
                                          &value, qdvNo, st),
              0);
    EXPECT_EQ(KavIcOpen(0, st), 0) << "a blank card is in the reader";
    KavIcClose(st);
    platform::RegistryKey key;
    EXPECT_TRUE(platform::Registry().OpenKey(QStringLiteral("SOFTWARE\\Tavrenne\\Kav Keydesk\\Options"),
                                             platform::kKeyRead, &key));

    // Read after the password check and the open above, so that only the second run lies between
    // the two readings.
    const QByteArray qdvBefore = ReadAll(world.DeviceDir() + "/qdv.state");
    QProcess second;
    second.start(QStringLiteral("bash"), {"-c", command});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty()) << "nothing to do the second time";
    EXPECT_EQ(ReadAll(world.DeviceDir() + "/qdv.state"), qdvBefore);
}

}  // namespace
}  // namespace kav::test
