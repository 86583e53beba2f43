#pragma once
// A database of its own beside the simulated card, a check folder, and the
// status check run over the pending users: the remote road from the
// administrator's side.

#include <gtest/gtest.h>
#include <QDateTime>
#include <QDir>
#include <cstring>
#include <memory>

#include "card/areas/kav_area_commands.h"
#include "card/records/kav_card_fields.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_lookup.h"
#include "core/users/kav_user_records.h"
#include "remote/remote_check.h"
#include "tests/remote/remote_pc_fixture.h"

namespace kav::test {

class RecordingRunView : public RemoteRunView {
public:
    void SetWaitText(const QString& text) override { waits << text; }
    void SetProgressText(const QString& text) override { progress = text; }
    void RowChanged(int row) override { changed << row; }
    QStringList waits;
    QString progress;
    QList<int> changed;
};

class RemoteCheckTest : public RemotePcTest {
protected:
    void SetUp() override
    {
        RemotePcTest::SetUp();
        Tick();
        gDBPath = m_dataDir.filePath("site.kvdb");
        gDataFolder = m_dataDir.path();
        TKavResult result;
        TKavVersionRow version;
        version.major = 1;
        version.release = 1;
        QString message;
        ASSERT_EQ(CreateNewDB(result, version, message), 0) << message.toStdString();
        ASSERT_EQ(OpenDB(result, version, message), 0) << message.toStdString();
        m_check = m_dataDir.filePath("check");
        ASSERT_TRUE(QDir().mkpath(m_check));
        m_settings.folderMode = kRemoteModeLocal;
        m_settings.path = m_check;
    }
    void TearDown() override
    {
        gDBPath.clear();
        gDataFolder.clear();
        m_clock.reset();
        RemotePcTest::TearDown();
    }

    // Registers a user with its serial number: under 201 without a card, under
    // 208 as a merge stores a card's user; withStd1: standard area 1 "Door-A".
    void RegisterUser(const QString& name, const QString& serial, int16_t code, bool withStd1)
    {
        QString message;
        ClearCurrentUserRecords();
        gRemoteMode = false;
        CommandCode = code;
        gAreaTaskCodes.fill(kTaskNothing);
        if (withStd1) {
            gAreaTaskCodes[AreaStd1] = kTaskIssue;
        }
        EXPECT_TRUE(SetUserRowForOp(name, serial, message)) << message.toStdString();
        if (withStd1) {
            TKavAreaSlot& std1 = gUserRow.areas[AreaStd1];
            GetAreaUpdateStatus(kTaskIssue, std1.update, std1.status, std1.auto_);
            EXPECT_TRUE(SetStdAreaRow(code, true, 1, 0, "Door-A", "SUB00001", "OP01", "20301231", "110000000",
                                      false, message));
        }
        gUserIssueStatus = code == cmd::kUserMerge ? issue_state::kIssued : issue_state::kNone;
        EXPECT_EQ(WriteCurrentUser(message), 0) << message.toStdString();
        // A merge's write leaves the batch to its run, which ends it.
        if (InBatchMode()) {
            EXPECT_EQ(EndDBBatch(message), 0) << message.toStdString();
        }
    }

    // Registers the user with std1 (no card yet), then issues std1 in remote
    // mode: the update file is written and the user's row waits in state 90.
    QString IssueRemote(const QString& name = QStringLiteral("yamada"))
    {
        QString message;
        RegisterUser(name, m_serial, 201, true);
        TKavAreaSlot& std1 = gUserRow.areas[AreaStd1];

        Tick();
        ClearCurrentUserRecords();
        EXPECT_EQ(ReadCurrentUser(name, message), 0) << message.toStdString();
        // The property dialog carries the area's name with it.
        SetField(gStdAreaNameRows[0].areaname, "Door-A");
        SetField(gStdAreaNameRows[0].subcode, "SUB00001");
        gUserRow.data_date = gUserRow.key_date = SystemTimeNow();
        CommandCode = 300;
        gUserIssueStatus = issue_state::kPending;
        GetAreaUpdateStatus(kTaskIssue, std1.update, std1.status, std1.auto_);
        const QString file = WriteRemoteFile();  // remote mode, closes the card session
        EXPECT_EQ(WriteCurrentUser(message), 0) << message.toStdString();
        gRemoteMode = false;
        Tick();
        return file;
    }

    // A minute later: each write of the user is newer than the one before.
    void Tick()
    {
        m_now = m_now.addSecs(60);
        m_clock.reset();
        m_clock = std::make_unique<ScopedClock>(m_now);
    }

    uint16_t IssueState(const char* name = "yamada")
    {
        char buffer[21] = {};
        std::strcpy(buffer, name);
        uint16_t state = 0xFFFF;
        QString message;
        EXPECT_EQ(GetLatestIssueStatus(buffer, state, message), 0) << message.toStdString();
        return state;
    }

    TRemoteDataList& List(bool checked = true)
    {
        QString error;
        EXPECT_TRUE(GetRemoteUserList(m_list, checked, error)) << error.toStdString();
        return m_list;
    }

    RemoteRunResult RunCheck(int command = kRemoteCheckCommand)
    {
        m_settings.command = command;
        m_view = RecordingRunView();
        return ExecuteRemoteRun(m_list, m_settings, m_view);
    }

    QStringList CheckFiles() const { return QDir(m_check).entryList(QDir::Files); }

    QDateTime m_now{QDate(2030, 1, 1), QTime(10, 0)};
    std::unique_ptr<ScopedClock> m_clock;
    QString m_check;
    TRemoteDataList m_list;
    RemoteRunSettings m_settings;
    RecordingRunView m_view;
};

}  // namespace kav::test
