// One device seen by several processes: values do not depend on the process,
// the reader serves one session at a time, and state changes are shared.
#include "tests/devices/device_fixture.h"

#include "devices/sim/sim_card.h"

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

}  // namespace
}  // namespace kav::test
