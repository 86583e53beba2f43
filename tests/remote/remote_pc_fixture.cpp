#include "tests/remote/remote_pc_fixture.h"

#include <QDir>
#include <cstring>

#include "card/areas/kav_area_commands.h"
#include "card/records/kav_card_fields.h"
#include "card/areas/kav_card_session.h"
#include "card/driver/kav_carvo.h"
#include "card/qdv/kav_key_cache.h"
#include "card/qdv/kav_qdv.h"
#include "card/qdv/kav_remote_id.h"
#include "card/remote_file/kav_remote_write.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "devices/kav_sim_control.h"
#include "tests/support/test_support.h"
#include "tests/support/staged_files.h"

namespace kav::test {

void RemotePcTest::SetUp()
{
    CardSimTest::SetUp();
    ASSERT_EQ(KavSimAddAdmin("ZURIV001", "pass0001"), KAV_SIM_OK);
    SetField(gAdminId, "ZURIV001");
    SetField(gAdminPassword, "pass0001");
    TKavResult result;
    ASSERT_EQ(QdvCheckBAdmin("ZURIV001", "pass0001", std::span<char, 6>(gQdvNo, 6),
                             std::span<char, 8>(gStartupKeyId, 8), result),
              0u);
    gKeyCache = {};
    gDBVersion = {};
    SetField(gDBVersion.version_data.logonFormat, "40");
    QString message;
    ASSERT_TRUE(CipherRemoteId(m_serial, m_remoteKey, message)) << message.toStdString();
}

void RemotePcTest::TearDown()
{
    gRemoteMode = false;
    CommandCode = 0;
    CardSimTest::TearDown();
}

void RemotePcTest::PrepareIssue(bool withLogon)
{
    gUserRow = {};
    gUserRowSaved = {};
    SetField(gUserRow.kav_username, "yamada");
    SetField(gUserRow.serialno, m_serial.toLatin1());
    gUserRow.key_status = key_state::kIssued;
    gAreaTaskCodes.fill(kTaskNothing);
    gFingerprintAtStart = 0;
    gLogonForcedChange = gWinPassAuto = gWinPassNoUpdate = gOwnerPwForce = gOwnerPwForceNext = false;
    gStdRows[0] = {};
    gStdRows[0].area_no = 1;
    SetField(gStdRows[0].operator_id, "OP01");
    SetField(gStdRows[0].invalid_date, "20301231");
    std::memcpy(gStdRows[0].std_data.sharedKeys, "110000000", 9);
    gStdAreaNameRows[0] = {};
    SetField(gStdAreaNameRows[0].areaname, "Door-A");
    SetField(gStdAreaNameRows[0].subcode, "SUB00001");
    gAreaTaskCodes[AreaStd1] = kTaskIssue;
    gUserRow.areas[AreaStd1] = {1, kSlotIssue, 0};
    if (withLogon) {
        gLogonRow = {};
        SetField(gLogonRow.username, "yamada");
        SetField(gLogonRow.invalid_date, "20301231");
        SetField(gLogonRow.domain, "CORP");
        SetField(gLogonRow.logon_data.windowsPassword, "Pw-0123456789");
        gAreaTaskCodes[AreaLogon] = kTaskIssue;
        gUserRow.areas[AreaLogon] = {1, kSlotIssue, 0};
    }
}

QString RemotePcTest::WriteRemoteFile()
{
    const QString file = StageRemoteFile();
    CommitStagedFiles(m_dataDir.path());
    return file;
}

QString RemotePcTest::StageRemoteFile()
{
    gRemoteMode = true;
    CommandCode = 300;
    SetField(gRemoteKey, m_remoteKey.toLatin1());
    SetField(gRemotePassword, kExecPassword);
    SetField(gRemoteStartDate, kRemoteStart);
    SetField(gRemoteDays, "7");
    gDataFolder = m_dataDir.path();
    uint8_t aborted = 0;
    TKavResult result;
    QString message;
    EXPECT_TRUE(ExecKeyProcess(aborted, kIssuer, kIssuer, kOwner, result, message)) << message.toStdString();
    CloseKey();
    return gRemoteFilePath;
}

KavsimRun RemotePcTest::Apply(const QString& file, const QStringList& more)
{
    return RunKavsim(QStringList{"remote", "apply", file, "--today", kApplyDay, "--password", kExecPassword} + more);
}

QByteArray RemotePcTest::CardStdName(int n)
{
    QString message;
    EXPECT_TRUE(OpenKey(message)) << message.toStdString();
    return StdName(n);
}

}  // namespace kav::test
