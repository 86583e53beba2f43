#include "card/driver/kav_carvo.h"

#include <QFileInfo>
#include <cstring>

#include "card/areas/kav_area_commands.h"
#include "card/driver/kav_area_prepare.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_carvo_state.h"
#include "card/qdv/kav_key_cache.h"
#include "card/areas/kav_key_std.h"
#include "card/qdv/kav_qdv.h"
#include "card/records/kav_record_builders.h"
#include "card/remote_file/kav_remote_blocks.h"
#include "card/remote_file/kav_remote_write.h"
#include "card/driver/kav_result_run.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/binding/kav_lib.h"
#include "core/state/named_codes.h"
#include "devices/kav_sim_control.h"
#include "tests/card/card_sim_fixture.h"
#include "tests/support/packed_field.h"
#include "tests/support/staged_files.h"

namespace kav::test {
namespace {

using Rows = std::vector<std::pair<int, QString>>;

class CarvoTest : public CardSimTest {
protected:
    void SetUp() override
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
        gUserRow = {};
        gUserRowSaved = {};
        gDBVersion = {};
        SetField(gDBVersion.version_data.logonFormat, "40");
        gAreaTaskCodes.fill(kTaskNothing);
        gFingerprintAtStart = 0;
        gRemoteMode = false;
        gLogonForcedChange = gWinPassAuto = gWinPassNoUpdate = gOwnerPwForce = gOwnerPwForceNext = false;
        for (int n = 0; n < kStdAreaCount; ++n) {
            gStdRows[n] = {};
            gStdRows[n].area_no = int16_t(n + 1);
            SetField(gStdRows[n].operator_id, "OP01");
            SetField(gStdRows[n].invalid_date, "20301231");
            std::memcpy(gStdRows[n].std_data.sharedKeys, "110000000", 9);
            gStdAreaNameRows[n] = {};
            SetField(gStdAreaNameRows[n].areaname, QByteArray("Door-") + char('A' + n));
            SetField(gStdAreaNameRows[n].subcode, "SUB00001");
        }
        gLogonRow = {};
        SetField(gLogonRow.username, "yamada");
        SetField(gLogonRow.invalid_date, "20301231");
        SetField(gLogonRow.domain, "CORP");
        SetField(gLogonRow.group, "users");
        SetField(gLogonRow.alias, "yam");
        SetField(gLogonRow.logon_data.windowsPassword, "Pw-0123456789");
        m_rows.clear();
        m_dialogs = 0;
        SetResultDialogHandler([this] {
            ++m_dialogs;
            for (const ResultRow& row : RollBackFailedRun().rows) {
                m_rows.emplace_back(row.area, row.status);
            }
        });
    }
    void TearDown() override
    {
        SetResultDialogHandler(nullptr);
        CommandCode = 0;
        gRemoteMode = false;
        CardSimTest::TearDown();
    }

    void Task(int area, uint16_t task, uint16_t status, int32_t id = 0)
    {
        gAreaTaskCodes[std::size_t(area)] = task;
        gUserRow.areas[area] = {1, status, id};
    }

    bool Run(uint8_t& aborted, const char* current = kIssuer)
    {
        TKavResult result;
        QString message;
        const bool ok = ExecKeyProcess(aborted, current, kIssuer, kOwner, result, message);
        m_message = message;
        return ok;
    }

    int Count(const QString& procedure) const { return int(JournalProcedures().count(procedure)); }

    Rows m_rows;
    int m_dialogs = 0;
    QString m_message;
};

TEST_F(CarvoTest, FailureAtStd2StopsTheIssueAndRollsBackWhatDidNotReachTheCard)
{
    CommandCode = 300;
    Task(AreaStd1, kTaskIssue, kSlotIssue);
    Task(AreaStd2, kTaskIssue, kSlotIssue);
    Task(AreaLogon, kTaskIssue, kSlotIssue, 31);
    gUserRow.key_status = key_state::kIssued;
    gUserRowSaved.areas[AreaLogon] = {0, 3, 31};
    Inject("KavIcChangeKey", 16, "1234");  // the first key of std2

    uint8_t aborted = 0;
    ASSERT_TRUE(Run(aborted)) << m_message.toStdString();
    EXPECT_EQ(aborted, 1);
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_rows, (Rows{{AreaStd1, "成功"}, {AreaStd2, "失敗"}, {AreaLogon, "中止"}}));
    EXPECT_EQ(gAreaResults[1 + AreaStd2].Code, 0x1234u);
    EXPECT_EQ(gAreaOutcomes[AreaStd1], AreaOutcome::Succeeded);
    EXPECT_EQ(gAreaOutcomes[AreaLogon], AreaOutcome::NotRun);

    // std1 stays as run; std2 (new) is dropped; the logon area (with a row) goes back to removed.
    EXPECT_EQ(gUserRow.areas[AreaStd1].update, 1);
    EXPECT_EQ(gUserRow.areas[AreaStd1].status, 4);
    EXPECT_EQ(gUserRow.areas[AreaStd2].update, 0);
    EXPECT_EQ(gUserRow.areas[AreaStd2].status, 0);
    EXPECT_EQ(gUserRow.areas[AreaLogon].status, 3);

    // On the card: std1 only; the logon area was never touched.
    EXPECT_EQ(StdName(0), "Door-A");
    EXPECT_NE(StdName(1), "Door-B");
    EXPECT_EQ(Count("KavIcWnxWriteUserInformationEx4"), 0);
    TKavStdAreaRec read{};
    read.head = MakePassHead(kIssuer, "", kOwner);
    ASSERT_EQ(StdAreaRead(0, read), 0u);
    EXPECT_EQ(FieldText(read.operatorId), "OP01");
    EXPECT_EQ(std::memcmp(read.key.keys[0], gAreaRecords.std[0].key.keys[0], kKeyBytes), 0);
}

TEST_F(CarvoTest, WholeIssueRunsEveryAreaAndMakesSharedKeysOncePerSubcode)
{
    CommandCode = 300;
    Task(AreaStd1, kTaskIssue, kSlotIssue);
    Task(AreaStd2, kTaskIssue, kSlotIssue);
    Task(AreaLogon, kTaskIssue, kSlotIssue);
    Task(AreaStd3, kTaskIssue, kSlotUpdate);  // issue asked on a slot that says update: not written
    uint8_t aborted = 0;
    ASSERT_TRUE(Run(aborted)) << m_message.toStdString();
    EXPECT_EQ(aborted, 0);
    EXPECT_EQ(m_dialogs, 0);
    EXPECT_EQ(gKeyCache.count, 1);  // std1, std2 and std3 share SUB00001
    EXPECT_EQ(StdName(1), "Door-B");
    EXPECT_EQ(Count("KavIcWnxWriteUserInformationEx4"), 1);
    EXPECT_TRUE(AreaWentThrough(AreaLogon));
    EXPECT_FALSE(AreaWentThrough(AreaStd3));
    EXPECT_TRUE(AnyAreaWentThrough({1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(AnyAreaWentThrough({0, 0, 1, 0, 0, 0, 0, 0, 0}));
}

// A row of a damaged or foreign database may hold any area number: the slot
// the user's row binds it to decides the card area.
TEST_F(CarvoTest, AStandardRowIssuesTheAreaOfItsSlotWhateverNumberItHolds)
{
    CommandCode = 300;
    const int16_t stored[] = {81, 0, -1};
    for (int slot = 1; slot <= 3; ++slot) {
        gStdRows[slot].area_no = stored[slot - 1];
        Task(slot, kTaskIssue, kSlotIssue);
    }
    uint8_t aborted = 0;
    ASSERT_TRUE(Run(aborted)) << m_message.toStdString();
    EXPECT_EQ(aborted, 0);
    EXPECT_NE(StdName(0), "Door-A");
    EXPECT_EQ(StdName(1), "Door-B");
    EXPECT_EQ(StdName(2), "Door-C");
    EXPECT_EQ(StdName(3), "Door-D");
}

TEST_F(CarvoTest, PasswordPreCheckStopsBeforeAnyWrite)
{
    // std1 is on the card; a combined issue adds std2 and changes std1's passwords.
    ASSERT_EQ(StdAreaIssue(0,
                           [] {
                               TKavStdAreaRec rec{};
                               rec.head = IssueHead();
                               std::memcpy(rec.qdvNo, kTestQdvNo, 5);
                               SetField(rec.areaName, "Door-A");
                               SetField(rec.operatorId, "OP01");
                               SetField(rec.expiry, "20301231");
                               return rec;
                           }()),
              0u);
    ClearJournal();
    CommandCode = 300;
    gUserRow.issue_status = issue_state::kIssued;
    Task(AreaStd1, kTaskOwnerPassword, kSlotUpdate, 5);
    Task(AreaStd2, kTaskIssue, kSlotIssue);
    uint8_t aborted = 0;
    EXPECT_FALSE(Run(aborted, "wrong-pass-99"));
    EXPECT_EQ(aborted, 1);
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_rows, (Rows{{AreaStd1, "失敗"}}));  // std2, still to be issued, has no row
    for (const char* write : {"KavIcChangeKey", "KavIcChangePassword", "KavIcSetAreaName"}) {
        EXPECT_EQ(Count(write), 0) << write;
    }
    EXPECT_EQ(Count("KavIcCheckPassword"), 1);
}

TEST_F(CarvoTest, ClearingOnlyLetsTheLogonAndUserAreaDeletesFailSilently)
{
    CommandCode = 311;
    Task(AreaLogon, kTaskClear, kSlotDelete, 7);  // not on this blank card: the delete fails
    Task(AreaUArea, kTaskClear, kSlotDelete, 8);
    Task(AreaExt1, kTaskNothing, 0);
    uint8_t aborted = 0;
    ASSERT_TRUE(Run(aborted));
    EXPECT_EQ(aborted, 0);
    EXPECT_EQ(m_dialogs, 0);
    EXPECT_EQ(gAreaOutcomes[AreaLogon], AreaOutcome::Failed);
    EXPECT_EQ(gAreaOutcomes[AreaUArea], AreaOutcome::Failed);

    // A failing write of the logon area under 311 stops the run like any failure.
    FreshCard();
    gUserRow = {};
    gAreaTaskCodes.fill(kTaskNothing);
    Task(AreaLogon, kTaskIssue, kSlotIssue, 7);
    Task(AreaUArea, kTaskIssue, kSlotIssue);  // no account file: the head only
    Inject("KavIcWnxWriteUserInformationEx4", 1, "1234");
    ASSERT_TRUE(Run(aborted)) << m_message.toStdString();
    EXPECT_EQ(aborted, 1);
    EXPECT_EQ(m_dialogs, 1);
    EXPECT_EQ(m_rows, (Rows{{AreaLogon, "失敗"}, {AreaUArea, "中止"}}));
    EXPECT_EQ(gUserRow.areas[AreaLogon].status, 4);  // 311 keeps the issue state of an area with a row
}

TEST_F(CarvoTest, RemoteModeWritesTheFileAndLeavesTheCardAlone)
{
    for (const char* format : {"40", "50"}) {
        SCOPED_TRACE(format);
        SetField(gDBVersion.version_data.logonFormat, format);
        const bool f50 = QByteArray(format) == "50";
        CommandCode = 300;
        gRemoteMode = true;
        gDataFolder = QFileInfo(QString::fromLocal8Bit(qgetenv("KAV_REGISTRY"))).absolutePath();
        SetField(gUserRow.kav_username, "yamada");
        SetField(gUserRow.serialno, m_serial.toLatin1());
        SetField(gRemoteKey, "A1B2C3D4E5F60718");
        SetField(gRemotePassword, "execpass");
        SetField(gRemoteStartDate, "20240226");
        SetField(gRemoteDays, "7");
        Task(AreaStd1, kTaskIssue, kSlotIssue);
        ClearJournal();
        uint8_t aborted = 0;
        ASSERT_TRUE(Run(aborted)) << m_message.toStdString();
        EXPECT_FALSE(JournalProcedures().join(",").contains("KavIc"));
        CommitStagedFiles(gDataFolder);
        const QByteArray file = ReadAll(gRemoteFilePath);
        ASSERT_EQ(file.size(), f50 ? 14573 : 14567);
        EXPECT_TRUE(QFileInfo(gRemoteFilePath).fileName().endsWith("(20240226-20240303).dat"));

        // Peel the three layers with the simulated QDV.
        auto decipher = [](const QByteArray& data, const QByteArray& key) {
            QByteArray k(32, '\0');
            std::memcpy(k.data(), key.constData(), std::size_t(key.size()));
            QByteArray out(data.size(), '\0');
            char qdvNo[5] = {};
            char status[5] = {};
            EXPECT_EQ(
                proc::KavQdvNewDecipherDataAnyKey(int32_t(data.size()), reinterpret_cast<const uint8_t*>(k.constData()),
                                                  1, qdvNo, reinterpret_cast<const uint8_t*>(data.constData()),
                                                  reinterpret_cast<uint8_t*>(out.data()), status),
                0);
            return out;
        };
        const QByteArray outer = decipher(decipher(file, "SsmtasET"), "A1B2C3D4E5F60718");
        EXPECT_EQ(outer.mid(14, 1), f50 ? "5" : "4");
        const QByteArray main = decipher(outer.mid(19, RemoteBlockSize(f50)), "execpass");
        EXPECT_EQ(main.left(6), "yamada");
        EXPECT_EQ(uint8_t(main[56]) | uint8_t(main[57]) << 8, 2015);
        EXPECT_EQ(main.mid(58, 232), QByteArray(reinterpret_cast<const char*>(&gAreaRecords.std[0]), 232));
        EXPECT_EQ(main.mid(58 + 56, 6), "Door-A");
    }
}

}  // namespace
}  // namespace kav::test

namespace kav::test {
namespace {

TEST_F(CarvoTest, LogonRecordsFullAndDateOnly)
{
    gAreaTaskCodes[AreaLogon] = kTaskIssue;
    SetRunHeads(AreaCommands, 300, false, kIssuer, kIssuer, kOwner);
    gIssueHead = IssueHead();
    gUserRow.areas[AreaUArea] = {0, 0, 9};  // a user area on the card sets the flag
    gLogonRow.function = 5;
    TKavResult result;

    // Format 50 with a derived password: into the record and the row, flagged as generated.
    gWinPassAuto = true;
    TKavLogonAreaRec50 rec50{};
    ASSERT_TRUE(PrepareLogonArea50(gLogonRow, rec50, result));
    EXPECT_EQ(FieldLength(rec50.winPassword), 20);
    EXPECT_EQ(FieldText(gLogonRow.logon_data.windowsPassword), FieldText(rec50.winPassword));
    EXPECT_EQ(gLogonRow.logon_data.windowsPasswordAuto, 1);
    EXPECT_EQ(FieldText(rec50.head.currentIssuer), FieldText(IssueHead().currentIssuer));
    EXPECT_EQ(FieldText(rec50.tail.pwChange.changeDate), "29991231");
    EXPECT_EQ(test::ByValue(rec50.tail.pwChange.userAreaFlag), kFlagSet);
    EXPECT_EQ(FunctionValue(rec50.tail), 5);
    EXPECT_EQ(std::memcmp(rec50.tail.startupKey, gStartupKeyId, 8), 0);

    // Format 40 keeps the stored password; the generated flag is the row's own.
    gWinPassAuto = false;
    SetField(gLogonRow.logon_data.windowsPassword, "Pw-0123456789");
    TKavLogonAreaRec40 rec40{};
    ASSERT_TRUE(PrepareLogonArea40(gLogonRow, rec40, result));
    EXPECT_EQ(FieldText(rec40.winPassword), "Pw-0123456789");
    EXPECT_EQ(gLogonRow.logon_data.windowsPasswordAuto, 1);

    // Date only: the change date at the next logon goes into the record and the row.
    gLogonForcedChange = true;
    gOwnerPwForceNext = true;
    SetField(gPassChange.head.owner, "changed-owner");
    TKavLogonAreaRec50 dateOnly{};
    ASSERT_TRUE(PrepareLogonArea50(gLogonRow, dateOnly, result));
    EXPECT_EQ(FieldText(dateOnly.head.owner), "changed-owner");
    EXPECT_EQ(FieldText(dateOnly.tail.pwChange.changeDate), "20000101");
    EXPECT_TRUE(FieldEmpty(dateOnly.userName));
    EXPECT_EQ(FieldText(gLogonRow.logon_data.ownerPwChangeDate), "20000101");
    EXPECT_EQ(test::ByValue(gLogonRow.logon_data.hasUserArea), kFlagSet);
}

}  // namespace
}  // namespace kav::test
