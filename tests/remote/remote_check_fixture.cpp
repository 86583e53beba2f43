#include "tests/remote/remote_check_fixture.h"

#include <gtest/gtest.h>
#include <QDir>
#include <cstring>

#include "card/kav_area_commands.h"
#include "card/kav_card_fields.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_file.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_lookup.h"
#include "core/users/kav_user_records.h"

namespace kav::test {

void RemoteCheckTest::SetUp()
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

void RemoteCheckTest::TearDown()
{
    gDBPath.clear();
    gDataFolder.clear();
    m_clock.reset();
    RemotePcTest::TearDown();
}

QString RemoteCheckTest::IssueRemote(const QString& name)
{
    QString message;
    ClearCurrentUserRecords();
    gRemoteMode = false;
    gUserIssueStatus = 0;
    CommandCode = 201;
    gAreaTaskCodes.fill(kTaskNothing);
    gAreaTaskCodes[AreaStd1] = kTaskIssue;
    EXPECT_TRUE(SetUserRowForOp(name, m_serial, message)) << message.toStdString();
    TKavAreaSlot& std1 = gUserRow.areas[AreaStd1];
    GetAreaUpdateStatus(kTaskIssue, std1.update, std1.status, std1.auto_);
    EXPECT_TRUE(SetStdAreaRow(201, true, 1, 0, "Door-A", "SUB00001", "OP01", "20301231", "110000000", false,
                              message));
    EXPECT_EQ(WriteCurrentUser(message), 0) << message.toStdString();

    Tick();
    ClearCurrentUserRecords();
    EXPECT_EQ(ReadCurrentUser(name, message), 0) << message.toStdString();
    // The property dialog carries the area's name with it.
    SetField(gStdAreaNameRows[0].areaname, "Door-A");
    SetField(gStdAreaNameRows[0].subcode, "SUB00001");
    gUserRow.data_date = gUserRow.key_date = SystemTimeNow();
    CommandCode = 300;
    gUserIssueStatus = 90;
    GetAreaUpdateStatus(kTaskIssue, std1.update, std1.status, std1.auto_);
    const QString file = WriteRemoteFile();  // remote mode, closes the card session
    EXPECT_EQ(WriteCurrentUser(message), 0) << message.toStdString();
    gRemoteMode = false;
    Tick();
    return file;
}

void RemoteCheckTest::Tick()
{
    m_now = m_now.addSecs(60);
    m_clock.reset();
    m_clock = std::make_unique<ScopedClock>(m_now);
}

uint16_t RemoteCheckTest::IssueState(const char* name)
{
    char buffer[21] = {};
    std::strcpy(buffer, name);
    uint16_t state = 0xFFFF;
    QString message;
    EXPECT_EQ(GetLatestIssueStatus(buffer, state, message), 0) << message.toStdString();
    return state;
}

TRemoteDataList& RemoteCheckTest::List(bool checked)
{
    QString error;
    EXPECT_TRUE(GetRemoteUserList(m_list, checked, error)) << error.toStdString();
    return m_list;
}

RemoteRunResult RemoteCheckTest::RunCheck(int command)
{
    m_settings.command = command;
    m_view = RecordingRunView();
    return ExecuteRemoteRun(m_list, m_settings, m_view);
}

QStringList RemoteCheckTest::CheckFiles() const
{
    return QDir(m_check).entryList(QDir::Files);
}

}  // namespace kav::test
