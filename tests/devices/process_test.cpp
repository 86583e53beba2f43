// One device seen by several processes: values do not depend on the process,
// the reader serves one session at a time, and state changes are shared.
#include "tests/devices/device_fixture.h"

#include "devices/sim/sim_card.h"

#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <functional>
#include <thread>
#include <vector>

namespace kav::test {
namespace {

class ProcessTest : public DeviceTest {};

QString Hex(const std::vector<uint8_t>& bytes)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size())).toHex());
}

TEST_F(ProcessTest, CiphersGiveTheSameValuesInAnotherProcess)
{
    const std::vector<uint8_t> key = {'S', 's', 'm', 't', 'a', 's', 'E', 'T'};
    const std::vector<uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::vector<uint8_t> anyKey(data.size());
    std::vector<uint8_t> key8(data.size());
    Status st;
    ASSERT_EQ(KavQdvNewCipherDataAnyKey(int32_t(data.size()), key.data(), 1, nullptr, data.data(), anyKey.data(), st),
              0);
    ASSERT_EQ(KavEncryptKey8Data(key.data(), int32_t(data.size()), data.data(), key8.data(), nullptr), 0);

    const ProgramRun a = RunProgram(QStringLiteral("device_probe"), {"anykey", Hex(key), Hex(data)});
    ASSERT_EQ(a.exitCode, 0) << a.err.toStdString();
    EXPECT_EQ(a.out.trimmed(), Hex(anyKey));
    const ProgramRun b = RunProgram(QStringLiteral("device_probe"), {"key8", Hex(key), Hex(data)});
    ASSERT_EQ(b.exitCode, 0);
    EXPECT_EQ(b.out.trimmed(), Hex(key8));
}

TEST_F(ProcessTest, OneSessionAtATimeAndOneSharedState)
{
    Open();
    EXPECT_EQ(RunProgram(QStringLiteral("device_probe"), {"open"}).out.trimmed(), QStringLiteral("0100"))
        << "the reader is in use by this process";
    Status st;
    ASSERT_EQ(KavIcClose(st), 0);

    // Another process's wrong tries count against this process's checks.
    EXPECT_EQ(RunProgram(QStringLiteral("device_probe"), {"check", "3", "1", "WRONG-PW"}).out.trimmed(),
              QStringLiteral("63C5"));
    EXPECT_EQ(RunProgram(QStringLiteral("device_probe"), {"check", "3", "1", "WRONG-PW"}).out.trimmed(),
              QStringLiteral("63C4"));
    Open();
    EXPECT_EQ(KavIcCheckPassword(3, 1, "WRONG-PW", st), 0x63C3);
    ASSERT_EQ(KavIcClose(st), 0);

    // And kavsim in a third process sees the card taken out.
    ASSERT_EQ(RunProgram(QStringLiteral("kavsim"), {"card", "remove"}).exitCode, 0);
    EXPECT_EQ(RunProgram(QStringLiteral("device_probe"), {"open"}).out.trimmed(), QStringLiteral("9920"));
    EXPECT_EQ(KavIcOpen(0, st), 0x9920);
}

// Runs a change in a forked child, so that it lands at once, well within the
// time for which this process trusts what it knows of the device.
int InChild(const std::function<int()>& change)
{
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(change());
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

uint16_t Encipher(Status& st)
{
    const std::vector<uint8_t> key = {'D', 'A', 'T', 'A', 'K', 'E', 'Y', '1'};
    std::vector<uint8_t> data(11, 0x5A), out(data.size());
    return KavQdvNewCipherDataAnyKey(int32_t(data.size()), key.data(), 1, nullptr, data.data(), out.data(), st);
}

TEST_F(ProcessTest, TheNextCallSeesWhatAnotherProcessChanged)
{
    Status st;
    ASSERT_EQ(Encipher(st), 0);

    ASSERT_EQ(InChild([] { return KavSimSetQdvReady(0); }), KAV_SIM_OK);
    EXPECT_EQ(Encipher(st), 0x98) << "the QDV was set not ready";
    ASSERT_EQ(InChild([] { return KavSimSetQdvReady(1); }), KAV_SIM_OK);
    EXPECT_EQ(Encipher(st), 0);

    ASSERT_EQ(InChild([] { return KavSimInject("KavQdvNewCipherDataAnyKey", 1, "0131"); }), KAV_SIM_OK);
    EXPECT_EQ(Encipher(st), 0x0131) << "the injection of another process";
    EXPECT_EQ(Encipher(st), 0) << "and only once";

    ASSERT_EQ(InChild([] { return KavSimClearJournal(); }), KAV_SIM_OK);
    ASSERT_EQ(Encipher(st), 0);
    const QByteArray journal = ReadAll(world.DeviceDir() + QStringLiteral("/journal.log"));
    EXPECT_EQ(journal.count('\n'), 1) << journal.toStdString();
    EXPECT_TRUE(journal.endsWith(" KavQdvNewCipherDataAnyKey length=11 -> 0000\n")) << journal.toStdString();

    // The calls of both processes go to the one journal.
    ASSERT_EQ(InChild([] {
                  Status childSt;
                  return int(Encipher(childSt));
              }),
              0);
    ASSERT_EQ(Encipher(st), 0);
    ASSERT_EQ(KavSimFlushJournal(), KAV_SIM_OK);
    EXPECT_EQ(ReadAll(world.DeviceDir() + QStringLiteral("/journal.log")).count('\n'), 3);
}

// The lines of calls made without the lock may wait in their process, but
// they reach the journal, in order, before a later call releases the lock;
// a child never writes the lines its parent kept.
TEST_F(ProcessTest, WaitingJournalLinesGoOutBeforeTheLockIsReleasedAndOnlyOnce)
{
    Status st;
    ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(Encipher(st), 0);
    }
    ASSERT_EQ(InChild([] { return KavSimFlushJournal(); }), KAV_SIM_OK);
    (void)KavIcOpen(0, st);  // a call under the lock, whatever it answers
    QStringList procedures;
    for (const QByteArray& line : ReadAll(world.DeviceDir() + QStringLiteral("/journal.log")).split('\n')) {
        if (!line.isEmpty()) {
            procedures << QString::fromUtf8(line).section(u' ', 1, 1);
        }
    }
    EXPECT_EQ(procedures, QStringList({"KavQdvNewCipherDataAnyKey", "KavQdvNewCipherDataAnyKey",
                                       "KavQdvNewCipherDataAnyKey", "KavIcOpen"}));
}

TEST_F(ProcessTest, AStateFileChangedByHandIsNoticedSoon)
{
    Status st;
    ASSERT_EQ(Encipher(st), 0);
    // Written in place and without the lock, as an editor would.
    const QString path = world.DeviceDir() + QStringLiteral("/qdv.state");
    QByteArray state = ReadAll(path);
    ASSERT_TRUE(state.contains("\nready 1\n"));
    state.replace("\nready 1\n", "\nready 0\n");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(state), state.size());
    file.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(Encipher(st), 0x98);
}

}  // namespace
}  // namespace kav::test
