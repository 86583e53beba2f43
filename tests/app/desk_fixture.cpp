/*
 * Builds the global state that the desk code works on, and takes it down again after each test.
 * Set-up goes from the simulated QDV through the libraries and the administrator's login to a new
 * database, the history log and a blank card. Users are then registered through the current-user
 * records: StartNewUser fills them, the caller may add areas, and WriteNewUser stores and clears
 * them. As these records and settings are globals that outlive a test, TearDown has to put them
 * back.
 */
#include "tests/app/desk_fixture.h"

#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/driver/kav_carvo.h"
#include "card/qdv/kav_key_cache.h"
#include "card/qdv/kav_qdv.h"
#include "core/binding/kav_first.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_file.h"
#include "core/log/kav_history_log.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"

#include <QFile>
#include <cstring>

namespace kav::test {

void LogInTestAdmin()
{
    ASSERT_EQ(KavSimAddAdmin("ZURIV001", "pass0001"), KAV_SIM_OK);
    std::strcpy(gAdminId, "ZURIV001");
    std::strcpy(gAdminPassword, "pass0001");
    // The check also fills gQdvNo and gStartupKeyId, which the spans bound to 6 and 8 characters.
    TKavResult login;
    ASSERT_EQ(QdvCheckBAdmin("ZURIV001", "pass0001", std::span<char, 6>(gQdvNo, 6),
                             std::span<char, 8>(gStartupKeyId, 8), login),
              0u);
    // Keys cached in this process may come from an earlier test's QDV, so the cache starts empty.
    gKeyCache = {};
}

void DeskTest::SetUp()
{
    ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    ASSERT_TRUE(LoadAllKavDlls());
    LogInTestAdmin();
    // A failed ASSERT inside LogInTestAdmin returns from that function only; without this test
    // set-up would go on without a login.
    if (HasFatalFailure()) {
        return;
    }
    // The handler holds this fixture's address, so TearDown must remove it before the object goes
    // away.
    SetResultDialogHandler([this] { ++m_resultDialogs; });
    // CreateNewDB and OpenDB below take no path, so it has to be set first.
    gDBPath = m_world.File("desk.kvdb");
    gDataFolder = m_world.Path();
    CommandCode = 0;
    gUserIssueStatus = issue_state::kNone;
    gRemoteMode = gInvalidateMode = gKeyRegistered = gRegisteredUserEmpty = false;
    gFixedGroupSet = false;
    gCardKind = 0;
    gCardOpen = 0;
    gAreaTaskCodes.fill(300);
    gAreaResults = {};
    TKavResult result;
    TKavVersionRow version;
    version.major = 1;
    version.release = 1;
    std::strcpy(version.version_data.logonFormat, "40");
    QString message;
    ASSERT_EQ(CreateNewDB(result, version, message), 0) << message.toStdString();
    ASSERT_EQ(OpenDB(result, version, message), 0) << message.toStdString();
    gDBVersion = version;
    ASSERT_TRUE(OpenHistoryLog(m_world.File("history/history.log")));
    ClearCurrentUserRecords();
    m_serial = NewCard();
}

// The test framework calls this even when SetUp stopped halfway, so it may find only part of the
// state in place.
void DeskTest::TearDown()
{
    // The card session is closed while the card libraries are still bound; they are released
    // further down.
    CloseKey();
    CloseHistoryLog();
    SetResultDialogHandler(nullptr);
    // A test may end with a batch still open.
    if (InBatchMode()) {
        QString message;
        (void)EndDBBatch(message);
    }
    FreeAllKavDlls();
    CommandCode = 0;
    gUserIssueStatus = issue_state::kNone;
    gRemoteMode = gInvalidateMode = gKeyRegistered = gRegisteredUserEmpty = false;
    gFixedGroupSet = false;
    gSettings = TKavSettings{};
    ClearCurrentUserRecords();
    gDBPath.clear();
    gDataFolder.clear();
}

QString DeskTest::NewCard(bool fingerprint)
{
    // The session belongs to the card being replaced, so it ends first.
    CloseKey();
    char serial[17] = {};
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(KavSimNewCard(nullptr, fingerprint ? 1 : 0, 0, serial), KAV_SIM_OK);
    return QString::fromLatin1(serial);
}

void StartNewUser(const QString& name, const QString& serial, const std::array<bool, kAreaCount>& areas,
                  bool personalKey, const QString& group)
{
    ClearCurrentUserRecords();
    CommandCode = cmd::kUserNew;
    gUserIssueStatus = issue_state::kNone;
    for (int area = 0; area < kAreaCount; ++area) {
        // An area that is not ticked gets kTaskNothing, and the loop below turns each code into
        // the update state of its slot. The standard and logon rows further down are filled
        // whatever the ticks say.
        gAreaTaskCodes[size_t(area)] = areas[size_t(area)] ? cmd::kUserNew : kTaskNothing;
    }
    QString message;
    ASSERT_TRUE(SetUserRowForOp(name, serial, message)) << message.toStdString();
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        GetAreaUpdateStatus(gAreaTaskCodes[size_t(area)], slot.update, slot.status, slot.auto_);
    }
    int32_t nameId = 0;
    QString subcode;
    int index = 0;
    FindAreaName(QStringLiteral("Office"), nameId, subcode, index);
    ASSERT_TRUE(SetStdAreaRow(cmd::kUserNew, true, 1, nameId, QStringLiteral("Office"), subcode, QStringLiteral("OP1"),
                              QStringLiteral("20991231"), QStringLiteral("100000000"), personalKey, message))
        << message.toStdString();
    QString expiry = QStringLiteral("20991231");
    ASSERT_TRUE(SetLogonAreaRow(cmd::kUserNew, true, QStringLiteral("taro"), QString(), QStringLiteral("winpass"),
                                QString(), QString(), QString(), group, expiry, QString(), 0, message))
        << message.toStdString();
    // The text must be empty even though both calls returned true.
    ASSERT_TRUE(message.isEmpty()) << message.toStdString();
}

void WriteNewUser()
{
    QString message;
    ASSERT_EQ(WriteCurrentUser(message), 0) << message.toStdString();
    // Reached only after a successful write; on failure the rows and the command code stay until
    // TearDown.
    ClearCurrentUserRecords();
    CommandCode = 0;
}

void RegisterOfficeUser(const QString& name, const QString& serial, const QString& group)
{
    std::array<bool, kAreaCount> areas{};
    areas[0] = areas[kAreaLogon] = true;
    StartNewUser(name, serial, areas, true, group);
    // As in SetUp, a fatal failure ends only the called function, so it is checked before
    // half-filled rows could be written.
    if (!::testing::Test::HasFatalFailure()) {
        WriteNewUser();
    }
}

QStringList DeskTest::JournalProcedures() const
{
    KavSimFlushJournal();
    QFile file(m_world.DeviceDir() + "/journal.log");
    QStringList names;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                // Takes the word after the first blank: "12 KavIcOpen 0" gives "KavIcOpen". A
                // journal that cannot be opened gives an empty list.
                names << QString::fromUtf8(line.mid(line.indexOf(' ') + 1)).section(' ', 0, 0);
            }
        }
    }
    return names;
}

void DeskTest::ClearJournal()
{
    ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK);
}

}  // namespace kav::test
