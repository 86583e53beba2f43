/*
 * Extends the simulated-card fixture with a temporary site: a database, a history log, an
 * administrator and one area name. SetUpWith has to run first; RegisterUser then writes a user to
 * the database and IssueUser issues that user's card. StoredSerial and UserRows look at the
 * database afterwards. The production routines take much of their input from globals, so the
 * helpers set the command code and issue state before a call and put them back afterwards.
 */
#include "tests/card/card_db_fixture.h"

#include "card/records/kav_card_fields.h"
#include "card/areas/kav_card_session.h"
#include "card/driver/kav_continue_issue.h"
#include "card/qdv/kav_key_cache.h"
#include "card/qdv/kav_qdv.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_area_names.h"
#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_file.h"
#include "core/log/kav_history_log.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_lookup.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"

#include <QDir>

namespace kav::test {

void CardDbTest::SetUpWith(const char* logonFormat)
{
    CardSimTest::SetUp();
    ASSERT_EQ(KavSimAddAdmin(kAdminId, kAdminPass), KAV_SIM_OK);
    SetField(gAdminId, kAdminId);
    SetField(gAdminPassword, kAdminPass);
    TKavResult result;
    // The administrator must already exist on the simulator. The spans point straight into the
    // globals, and their counts must match the fixed sizes 6 and 8.
    ASSERT_EQ(QdvCheckBAdmin(kAdminId, kAdminPass, std::span<char, 6>(gQdvNo, 6),
                             std::span<char, 8>(gStartupKeyId, 8), result),
              0u);
    // Keys cached by an earlier test must not serve this one.
    gKeyCache = {};
    m_dataDir = std::make_unique<QTemporaryDir>();
    gDataFolder = m_dataDir->path();
    gDBPath = m_dataDir->filePath(QStringLiteral("site.kvdb"));
    TKavVersionRow version;
    version.major = 1;
    version.release = 1;
    SetField(version.version_data.issuerPwFixed, "0");
    SetField(version.version_data.logonFormat, logonFormat);
    // The file has to be created before it can be opened, and the area name below needs the open
    // database.
    ASSERT_EQ(CreateNewDB(result, version, m_message), 0) << m_message.toStdString();
    ASSERT_EQ(OpenDB(result, gDBVersion, m_message), 0) << m_message.toStdString();
    ASSERT_TRUE(OpenHistoryLog(m_dataDir->filePath(QStringLiteral("Log Files site/history.log"))));
    // The name goes into the table before the list is loaded, because RegisterUser looks up
    // "Office" and stops if it is not found.
    TKavAreaNameRow name;
    SetField(name.areaname, "Office");
    SetField(name.subcode, "SUB00001");
    ASSERT_EQ(UpdateAreaNameTable(name, 1, m_message), 0) << m_message.toStdString();
    ASSERT_TRUE(LoadAreaNameList(m_message)) << m_message.toStdString();
    CommandCode = 0;
    gUserIssueStatus = issue_state::kNone;
    gRemoteMode = false;
    gAreaTaskCodes.fill(300);
    gWinPassAuto = gWinPassNoUpdate = gOwnerPwForce = gOwnerPwForceNext = gLogonForcedChange = false;
    ClearCurrentUserRecords();
}

void CardDbTest::TearDown()
{
    CommandCode = 0;
    gUserIssueStatus = issue_state::kNone;
    gRemoteMode = false;
    ClearCurrentUserRecords();
    // The log is closed and the paths are cleared before the temporary folder goes, since
    // resetting m_dataDir deletes the folder with its files.
    CloseHistoryLog();
    gDBPath.clear();
    gDataFolder.clear();
    m_dataDir.reset();
    CardSimTest::TearDown();
}

void CardDbTest::RegisterUser(const QString& name, const QString& logonUser)
{
    ClearCurrentUserRecords();
    CommandCode = 201;
    gUserIssueStatus = issue_state::kNone;
    gAreaTaskCodes.fill(300);
    // Two areas get a task of their own and the others keep 300. The loop below turns these codes
    // into the update, status and auto fields of each area slot.
    gAreaTaskCodes[0] = gAreaTaskCodes[4] = 301;
    ASSERT_TRUE(SetUserRowForOp(name, QString(), m_message));
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        GetAreaUpdateStatus(gAreaTaskCodes[std::size_t(area)], slot.update, slot.status, slot.auto_);
    }
    int32_t id = 0;
    QString subcode;
    int index = 0;
    FindAreaName(QStringLiteral("Office"), id, subcode, index);
    // An index still at 0 means the name was not found, and the id and subcode passed on below
    // would then be worthless.
    ASSERT_NE(index, 0);
    SetStdAreaRow(201, true, 1, id, QStringLiteral("Office"), subcode, QStringLiteral("OP01"),
                  QStringLiteral("20301231"), QStringLiteral("110000000"), false, m_message);
    QString expiry = QStringLiteral("20301231");
    SetLogonAreaRow(201, true, logonUser, QStringLiteral("alias"), QStringLiteral("Win-pass-01"), QString(),
                    QString(), QStringLiteral("DOM"), QStringLiteral("users"), expiry, QString(), 1, m_message);
    ASSERT_EQ(WriteCurrentUser(m_message), 0) << m_message.toStdString();
    // When an ASSERT leaves this helper early, the command code stays at 201 until TearDown resets
    // it.
    CommandCode = 0;
}

void CardDbTest::IssueUser(const QString& name)
{
    CommandCode = 306;
    gUserIssueStatus = issue_state::kFirst;
    QString serial;
    std::optional<UnrecordedIssue> unrecorded;
    ASSERT_TRUE(ContinueIssueKey(name, kIssuer, kOwner, serial, m_message, unrecorded)) << m_message.toStdString();
    gUserIssueStatus = issue_state::kNone;
    CommandCode = 0;
}

// Returns an empty string when either lookup fails. The latest issue state is fetched into the
// global first, because the user is read after it; that global is restored, but gUserRow keeps the
// row just read. The buffer takes 20 characters and a terminator.
QString CardDbTest::StoredSerial(const QString& name)
{
    const uint16_t saved = gUserIssueStatus;
    QString message;
    QString serial;
    char buffer[21] = {};
    SetField(buffer, name.toLatin1());
    if (GetLatestIssueStatus(buffer, gUserIssueStatus, message) == 0 && ReadCurrentUser(name, message) == 0) {
        serial = QString::fromLatin1(FieldText(gUserRow.serialno));
    }
    gUserIssueStatus = saved;
    return serial;
}

int CardDbTest::UserRows(const QString& name, int issueState)
{
    // Starts at -1, which no count can give, so a failed query is not mistaken for zero rows. The
    // lambda returns 9 on failure to make the expectation fail as well.
    int64_t value = -1;
    QString message;
    EXPECT_EQ(RunReading(message,
                         [&](SqliteDb& db, QString&) {
                             const QString sql = QStringLiteral(
                                 "SELECT COUNT(*) FROM user_tbl WHERE issue_status=:state AND kav_username=:name");
                             return db.QueryInt(sql, value,
                                                SqlParams().Int(":state", issueState).Text(":name", name))
                                        ? 0
                                        : 9;
                         }),
              0);
    return int(value);
}

}  // namespace kav::test
