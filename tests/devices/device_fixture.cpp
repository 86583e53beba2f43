/*
 * Runs helper programs and prepares the device that the card tests share. SetUp creates the QDV,
 * its administrator and a card but opens no session; a test calls Open before IssueStandard, and
 * TearDown closes whatever is left. A failed assertion in Open or IssueStandard ends only that
 * helper, not the calling test.
 */
#include "tests/devices/device_fixture.h"

#include "platform/host_info.h"

#include <QDir>
#include <QProcess>

namespace kav::test {

ProgramRun RunProgram(const QString& name, const QStringList& arguments)
{
    QProcess process;
    process.start(QDir(platform::ProgramFolder()).filePath(name), arguments);
    ProgramRun run;
    // A program that does not start or runs longer than 30 seconds keeps the exit code -1, the
    // same as a crash.
    if (!process.waitForFinished(30000)) {
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void DeviceTest::SetUp()
{
    ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    ASSERT_EQ(KavSimAddAdmin(kAdminId, kAdminPassword), KAV_SIM_OK);
    ASSERT_EQ(KavSimNewCard(kSerial, 0, 0, nullptr), KAV_SIM_OK);
}

void DeviceTest::TearDown()
{
    Status st;
    KavIcClose(st);
}

void DeviceTest::Open()
{
    Status st;
    ASSERT_EQ(KavIcOpen(0, st), 0) << st.str();
    ASSERT_EQ(st.str(), "0000");
}

void DeviceTest::IssueStandard(int n, const char* name, const char* issuer, const char* owner)
{
    Status st;
    ASSERT_EQ(KavIcCheckPassword(n, 1, kIssuer, st), 0) << st.str();
    for (int slot = 0; slot < 15; ++slot) {
        // The first byte names the slot and the last the area, so tests can tell where a key came
        // from.
        const uint8_t key[8] = {uint8_t(slot), 1, 2, 3, 4, 5, 6, uint8_t(n)};
        ASSERT_EQ(KavIcChangeKey(slot, key, st), 0) << st.str();
    }
    ASSERT_EQ(KavIcChangePassword(1, issuer, st), 0);
    ASSERT_EQ(KavIcChangePassword(0, owner, st), 0);
    ASSERT_EQ(KavIcSetAreaName(n, name, st), 0);
}

}  // namespace kav::test
