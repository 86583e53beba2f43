// Row fillers: slot words by command and task, the user row by command, PIN
// flags, and the area fillers' file rules.

#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "tests/support/packed_field.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDate>

namespace kav {
namespace {

// The fillers read their orders from global modes and write into global rows. Each test therefore
// starts from cleared rows, no command and all modes off.
class RowFillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearCurrentUserRecords();
        CommandCode = 0;
        gRemoteMode = false;
        gInvalidateMode = false;
        gUserIssueStatus = issue_state::kNone;
        gWinPassNoUpdate = false;
        gWinPassAuto = false;
        gOwnerPwForce = false;
        gOwnerPwForceNext = false;
    }
    // Runs the same reset again, so nothing set here reaches tests of other fixtures in the
    // program.
    void TearDown() override { SetUp(); }
};

// One call of GetAreaUpdateStatus: command, task, the slot's status before and its row number,
// where 0 means no row; then the update word and status expected afterwards.
struct SlotCase {
    int command;
    uint16_t task;
    uint16_t statusIn;
    int32_t id;
    uint16_t update;
    uint16_t status;
};

// Command and task decide together, and the row number settles the rest. Under command 202, task
// 302 gives status 2 for a slot with row 7 but status 1 for a slot without a row, and task 303
// does nothing when there is no row to remove.
TEST_F(RowFillTest, AreaSlotByCommandAndTask)
{
    const SlotCase cases[] = {
        {300, 302, 5, 7, 1, 5},                          // issued before: stays an update on the card
        {300, 302, 0, 7, 1, 4},                          // never on the card: issue
        {300, 301, 4, 0, 1, 5}, {202, 303, 2, 7, 1, 3},  // removed in the dialog, has a row: remove
        {202, 303, 2, 0, 0, 2},                          // no row: untouched
        {300, 303, 5, 7, 1, 6},                          // delete from the card
        {303, 300, 5, 7, 1, 6},                          // invalidate deletes every area with a row
        {300, 300, 5, 7, 0, 5},                          // nothing to do
        {201, 301, 0, 0, 1, 1}, {202, 302, 0, 7, 1, 2}, {202, 302, 0, 0, 1, 1},
        {208, 301, 0, 0, 1, 4}, {210, 302, 3, 7, 1, 3},  // status kept
        {304, 304, 0, 7, 1, 5}, {306, 301, 0, 0, 1, 4}, {308, 301, 0, 7, 1, 6},
        {310, 310, 5, 7, 1, 4},  // read: status cleared first, then issue
        {999, 301, 2, 7, 0, 2},
    };
    for (const SlotCase& c : cases) {
        CommandCode = int16_t(c.command);
        // No case expects 9, so a path that forgets to set the word is caught. The status is both
        // input and output and must start from the case.
        uint16_t update = 9;
        uint16_t status = c.statusIn;
        GetAreaUpdateStatus(c.task, update, status, c.id);
        EXPECT_EQ(update, c.update) << c.command << "/" << c.task << "/" << c.statusIn;
        EXPECT_EQ(status, c.status) << c.command << "/" << c.task << "/" << c.statusIn;
    }
}

// The state before a call of SetUserRowForOp and what the user row must hold after it. keyDate
// tells only whether a date was set, since the clock is not fixed.
struct UserRowCase {
    int command;
    bool remote;
    int keyStatusIn;
    int issueState;
    int dataStatus;
    int keyStatus;
    bool keyDate;
};

// The key state after a command depends on the remote mode and on the state before. A local key
// issue gives kIssued, while a remote one gives kPending, kPendingOnEmpty or kPendingUpdate for a
// key that was kNone, kEmpty or kIssued.
TEST_F(RowFillTest, UserRowByCommand)
{
    QString message;
    using namespace cmd;
    namespace is = issue_state;
    namespace ks = key_state;
    // A command outside the named ones: the key state falls back to kNone, yet the key date is
    // set.
    constexpr int kOtherCommand = 999;
    // command, remote, key state before, issue state, data status, key state after, key date
    const UserRowCase cases[] = {
        {kUserNew, false, ks::kNone, is::kNone, 0, ks::kNone, false},
        {kUserUpdate, false, ks::kIssued, is::kNone, 1, ks::kNone, false},
        {kUserCopy, false, ks::kNone, is::kNone, 0, ks::kNone, false},
        {kUserImport, false, ks::kNone, is::kNone, 0, ks::kNone, false},
        {kUserMerge, false, ks::kNone, is::kNone, 0, ks::kIssued, true},
        {kKeyIssue, false, ks::kNone, is::kNone, 1, ks::kIssued, true},
        {kKeyIssue, true, ks::kNone, is::kNone, 1, ks::kPending, true},
        {kKeyIssue, true, ks::kEmpty, is::kNone, 1, ks::kPendingOnEmpty, true},
        {kKeyIssue, true, ks::kIssued, is::kNone, 1, ks::kPendingUpdate, true},
        {kPassChangeIssuer, true, ks::kIssued, is::kNone, 1, ks::kPending, true},
        {kPassChangeOwner, false, ks::kIssued, is::kNone, 1, ks::kIssued, true},
        {kContinuousUpdate, false, ks::kIssued, is::kNone, 1, ks::kIssued, true},
        {kContinuousDelete, false, ks::kIssued, is::kNone, 1, ks::kEmpty, true},
        {kKeyRead, false, ks::kNone, is::kNone, 0, ks::kIssued, true},
        {kWriteToKey, false, ks::kPendingUpdate, is::kFirst, 1, ks::kIssued, true},
        {kWriteToKey, false, ks::kPendingUpdate, is::kIssued, 1, ks::kPendingUpdate, true},
        {kOtherCommand, false, ks::kPendingInvalidate, is::kNone, 0, ks::kNone, true},
    };
    for (const UserRowCase& c : cases) {
        // Clears the row between cases; otherwise the dates and states of one case would show up
        // in the next.
        SetUp();
        CommandCode = int16_t(c.command);
        gRemoteMode = c.remote;
        // Matters for kWriteToKey: kFirst moves kPendingUpdate on to kIssued, while kIssued leaves
        // the key waiting as kPendingUpdate.
        gUserIssueStatus = uint16_t(c.issueState);
        gUserRow.key_status = int16_t(c.keyStatusIn);
        ASSERT_TRUE(SetUserRowForOp(QStringLiteral("yamada"), QStringLiteral("0123456789ABCDEF"), message));
        EXPECT_EQ(gUserRow.data_status, c.dataStatus) << c.command;
        EXPECT_EQ(gUserRow.key_status, c.keyStatus) << c.command << " remote " << c.remote;
        EXPECT_EQ(gUserRow.key_date.wYear != 0, c.keyDate) << c.command;
        // The data date is set by all these commands, also by those that leave the key date empty.
        EXPECT_NE(gUserRow.data_date.wYear, 0);
    }
    // The row of the last case is still there. The name goes into the row and into its user data,
    // and both copies must agree.
    EXPECT_STREQ(gUserRow.kav_username, "yamada");
    EXPECT_STREQ(gUserRow.user_data.kav_username, "yamada");
    EXPECT_STREQ(gUserRow.user_data.serialno, "0123456789ABCDEF");
    EXPECT_EQ(gUserRow.user_data.invalidating, 0);
    gInvalidateMode = true;
    ASSERT_TRUE(SetUserRowForOp(QStringLiteral("yamada"), QString(), message));
    // The invalidate mode marks the user data with 9; without it the field was 0 above.
    EXPECT_EQ(gUserRow.user_data.invalidating, 9);
}

// Code 302, 305 and 307 give 1 and 2, the issuing codes give 2 and 2, and the others give 0 for
// both.
TEST_F(RowFillTest, PinFlagsByCode)
{
    const struct {
        int code;
        int16_t s;
        int16_t h;
    } cases[] = {{208, 2, 2}, {301, 2, 2}, {304, 2, 2}, {306, 2, 2}, {310, 2, 2}, {302, 1, 2},
                 {305, 1, 2}, {307, 1, 2}, {303, 0, 0}, {311, 0, 0}, {201, 0, 0}};
    for (const auto& c : cases) {
        // The start value 9 shows that codes without PIN flags write zeros instead of leaving the
        // variables alone.
        int16_t s = 9;
        int16_t h = 9;
        GetPinFlagsForOp(c.code, s, h);
        EXPECT_EQ(s, c.s) << c.code;
        EXPECT_EQ(h, c.h) << c.code;
    }
}

// Area numbers count from 1 and the rows from 0, so area 2 lands in gStdRows[1] and
// gStdAreaNameRows[1].
TEST_F(RowFillTest, StandardAreaFiller)
{
    QString message;
    std::strcpy(gQdvNo, "01234");
    // Area 5 lies beyond the four standard areas and gives false, although the second argument is
    // true.
    EXPECT_FALSE(SetStdAreaRow(201, true, 5, 1, QStringLiteral("A"), {}, {}, {}, {}, false, message));
    // False is no refusal here: it follows the second argument, and the row is filled all the
    // same, as the checks below show.
    EXPECT_FALSE(SetStdAreaRow(201, false, 2, 7, QStringLiteral("Room"), QStringLiteral("SC"), QStringLiteral("OP1"),
                               QStringLiteral("20301231"), QStringLiteral("101000001"), true, message));
    const TKavStdRow& row = gStdRows[1];
    EXPECT_EQ(row.area_no, 2);
    EXPECT_EQ(row.areaname_auto, 7);
    // Compared by length, so the check does not rely on a zero after the five digits.
    EXPECT_EQ(QByteArray(row.qdv_no, 5), QByteArray("01234"));
    EXPECT_STREQ(row.operator_id, "OP1");
    EXPECT_STREQ(row.invalid_date, "20301231");
    EXPECT_EQ(QByteArray(row.std_data.sharedKeys, 9), QByteArray("101000001"));
    // Comes from the true passed after the flag text.
    EXPECT_EQ(row.std_data.personalKeys, 1);
    EXPECT_STREQ(gStdAreaNameRows[1].areaname, "Room");
    EXPECT_STREQ(gStdAreaNameRows[1].subcode, "SC");
    EXPECT_EQ(row.s_pin, 0);
    // Another code sets the PIN flags only.
    EXPECT_TRUE(SetStdAreaRow(305, true, 2, 99, QStringLiteral("X"), {}, {}, {}, {}, false, message));
    EXPECT_EQ(gStdRows[1].areaname_auto, 7);
    EXPECT_EQ(gStdRows[1].s_pin, 1);
    EXPECT_EQ(gStdRows[1].h_pin, 2);
}

// A text that does not fit its field, or is not code page 932, is refused
// with the field's name and the rows stay as they were; a text exactly at the
// limit is stored.
TEST_F(RowFillTest, FillersRefuseTextsThatDoNotFitTheirField)
{
    // Hangul has no codes in page 932, so this short text is refused for its characters and not
    // for its length.
    const QString hangul = QStringLiteral("김민수");
    // Returns a filler with its texts bound in, to be run later by the loop. They are captured by
    // value because the arguments are temporaries that are gone by then.
    const auto std1 = [](const QString& name, const QString& operatorId) {
        return [=](QString& message) {
            return SetStdAreaRow(201, true, 1, 3, name, QStringLiteral("S1"), operatorId, QStringLiteral("20301231"),
                                 QStringLiteral("100000000"), false, message);
        };
    };
    const auto logon = [](const QString& fullName, const QString& comment, const QString& password) {
        return [=](QString& message) {
            // A fresh variable for each run, since SetLogonAreaRow takes the expiry by reference
            // and may write to it.
            QString expiry = QStringLiteral("20301231");
            return SetLogonAreaRow(201, true, QStringLiteral("user1"), QString(), password, fullName, comment,
                                   QStringLiteral("DOM"), QString(), expiry, QString(), 0, message);
        };
    };
    const auto user = [](const QString& name) {
        return [=](QString& message) { return SetUserRowForOp(name, QString(), message); };
    };
    // Each limit is tried from both sides: 9 and 8 bytes, 49 and 48, 21 and 20. Lengths count in
    // bytes of the code page, not in characters: 8 full-width characters fill 16 bytes and fit,
    // while 25 need 50 bytes and exceed the 48 of the comment. Refused cases have no reader in
    // stored.
    const struct {
        const char* what;
        std::function<bool(QString&)> fill;
        QString refusal;  // empty: stored
        std::function<QByteArray()> stored;
        QByteArray expected;
    } cases[] = {
        {"operator ID of 9 bytes", std1(QStringLiteral("Room"), QStringLiteral("OP3456789")),
         QStringLiteral("標準エリアのオペレータIDの桁数が上限を超えています。"), {}, {}},
        {"operator ID of 8 bytes", std1(QStringLiteral("Room"), QStringLiteral("OP345678")), {},
         [] { return QByteArray(gStdRows[0].operator_id); }, "OP345678"},
        {"Hangul area name", std1(hangul, QStringLiteral("OP1")),
         QStringLiteral("標準エリアのエリア名称にUnicode文字を使用することはできません。"), {}, {}},
        {"area name of 8 full-width characters", std1(QStringLiteral("会議室会議室会議"), QStringLiteral("OP1")), {},
         [] { return QByteArray(gStdAreaNameRows[0].areaname).toHex(); },
         QByteArray("89ef8b638eba89ef8b638eba89ef8b63")},
        {"49-byte comment", logon({}, QString(49, u'c'), QStringLiteral("pw")),
         QStringLiteral("ログオンエリアのコメントの桁数が上限を超えています。"), {}, {}},
        {"48-byte comment", logon({}, QString(48, u'c'), QStringLiteral("pw")), {},
         [] { return QByteArray(gLogonRow.comment); }, QByteArray(48, 'c')},
        {"25 full-width characters of comment", logon({}, QString(25, u'あ'), QStringLiteral("pw")),
         QStringLiteral("ログオンエリアのコメントの桁数が上限を超えています。"), {}, {}},
        {"Hangul full name", logon(hangul, {}, QStringLiteral("pw")),
         QStringLiteral("ログオンエリアのフルネームにUnicode文字を使用することはできません。"), {}, {}},
        {"Windows password of 21 bytes", logon({}, {}, QString(21, u'p')),
         QStringLiteral("ログオンエリアのWindowsパスワードの桁数が上限を超えています。"), {}, {}},
        {"Windows password of 20 bytes", logon({}, {}, QString(20, u'p')), {},
         [] { return QByteArray(gLogonRow.logon_data.windowsPassword); }, QByteArray(20, 'p')},
        {"user name of 21 bytes", user(QString(21, u'u')),
         QStringLiteral("Kavユーザー名の桁数が上限を超えています。"), {}, {}},
        {"Hangul user name", user(hangul), QStringLiteral("Kavユーザー名にUnicode文字を使用することはできません。"), {},
         {}},
        {"user name of 20 bytes", user(QString(20, u'u')), {}, [] { return QByteArray(gUserRow.kav_username); },
         QByteArray(20, 'u')},
    };
    for (const auto& c : cases) {
        SetUp();
        CommandCode = 201;
        // Marks in all the rows, whichever filler the case runs. They must survive a refusal, and
        // in an accepted case the new text must replace the one it names.
        std::strcpy(gStdRows[0].operator_id, "KEEP");
        std::strcpy(gStdAreaNameRows[0].areaname, "Keep");
        std::strcpy(gLogonRow.username, "keep");
        std::strcpy(gLogonRow.comment, "keep");
        std::strcpy(gLogonRow.logon_data.windowsPassword, "keep");
        std::strcpy(gUserRow.kav_username, "keep");
        // Zeroed so that a date set before the name was checked would be noticed below.
        gUserRow.data_date = TKavSystemTime{};
        QString message;
        // True for every accepted case and false for a refused one.
        const bool pinsSet = c.fill(message);
        // An accepted text must leave the message empty; a refusal must name the area and the
        // field.
        EXPECT_EQ(message, c.refusal) << c.what;
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(pinsSet) << c.what;
            EXPECT_EQ(c.stored(), c.expected) << c.what;
            // Leaves before the checks for unchanged rows. The stored function may be called only
            // in this branch, as calling an empty one throws.
            continue;
        }
        EXPECT_FALSE(pinsSet) << c.what;
        EXPECT_STREQ(gStdRows[0].operator_id, "KEEP") << c.what;
        EXPECT_STREQ(gStdAreaNameRows[0].areaname, "Keep") << c.what;
        // The logon cases pass "user1", a name that fits. That it does not appear here shows that
        // all texts are checked before the first is written.
        EXPECT_STREQ(gLogonRow.username, "keep") << c.what;
        EXPECT_STREQ(gLogonRow.comment, "keep") << c.what;
        EXPECT_STREQ(gLogonRow.logon_data.windowsPassword, "keep") << c.what;
        EXPECT_STREQ(gUserRow.kav_username, "keep") << c.what;
        EXPECT_EQ(gUserRow.data_date.wYear, 0) << c.what;
    }
}

TEST_F(RowFillTest, LogonFillerFillsTodayIntoAnEmptyExpiry)
{
    QString message;
    // Both force settings together give the value 2 in the owner field checked below.
    gOwnerPwForce = true;
    gOwnerPwForceNext = true;
    gWinPassAuto = true;
    // One minute before midnight at the end of February: today must be the 28th and not the day
    // after.
    const ScopedClock clock(QDateTime(QDate(2031, 2, 28), QTime(23, 59)));
    QString expiry;
    EXPECT_TRUE(SetLogonAreaRow(201, true, QStringLiteral("user1"), QStringLiteral("alias"), QStringLiteral("pw"),
                                QString(), QString(), QStringLiteral("DOM"), QStringLiteral("grp;1"), expiry, QString(),
                                5, message));
    // The date goes back into the caller's variable as well as into the row, so that both show the
    // same expiry.
    EXPECT_EQ(expiry, QStringLiteral("20310228"));
    EXPECT_EQ(QString::fromLatin1(gLogonRow.invalid_date), expiry);
    EXPECT_STREQ(gLogonRow.group, "grp;1");
    EXPECT_STREQ(gLogonRow.logon_data.windowsPassword, "pw");
    EXPECT_EQ(gLogonRow.logon_data.windowsPasswordAuto, 1);
    EXPECT_EQ(test::ByValue(gLogonRow.logon_data.ownerPwForce), 2);
    // The function number is the argument before the message.
    EXPECT_EQ(gLogonRow.function, 5);
    EXPECT_EQ(gLogonRow.s_pin, 0);  // 201 has no PIN flags of its own
    // The stored Windows password stays when asked to.
    gWinPassNoUpdate = true;
    // An expiry that is already given is kept and not replaced by today.
    QString later = QStringLiteral("20991231");
    // The result is not examined, so the empty message below has to show that nothing was refused.
    SetLogonAreaRow(202, false, QStringLiteral("user1"), {}, QStringLiteral("other"), {}, {}, {}, {}, later, {}, 0,
                    message);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    // The new password "other" is dropped, while the expiry of the same call is stored.
    EXPECT_STREQ(gLogonRow.logon_data.windowsPassword, "pw");
    EXPECT_STREQ(gLogonRow.invalid_date, "20991231");
}

TEST_F(RowFillTest, ExtensionFileGivesItsNameOnlyWhenComplete)
{
    test::TempWorld world;
    const QString shortFile = world.File("short.bin");
    const QString fullFile = world.File("full.bin");
    ASSERT_TRUE(test::WriteAll(shortFile, QByteArray(1000, 'x')));
    // 16 bytes of name and 1313 zeros make the complete length of 1329 bytes. The name has blanks
    // on both sides to show that they are trimmed.
    QByteArray full = QByteArray("  ExtName       ") + QByteArray(1329 - 16, '\0');
    ASSERT_TRUE(test::WriteAll(fullFile, full));

    QString name = QStringLiteral("Typed");
    QString message;
    // A file of 1000 bytes is no error: there is no message, and the typed name stays and goes
    // into the row.
    EXPECT_FALSE(SetExtAreaRow(201, false, 1, shortFile, name, message));
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(name, QStringLiteral("Typed"));
    EXPECT_STREQ(gExtRows[0].areaname, "Typed");

    // A complete file overrules the typed name, in the caller's variable and in the row.
    EXPECT_TRUE(SetExtAreaRow(201, true, 2, fullFile, name, message));
    EXPECT_EQ(name, QStringLiteral("ExtName"));
    EXPECT_STREQ(gExtRows[1].areaname, "ExtName");
    EXPECT_EQ(WideField(gExtRows[1].filename), fullFile);
    // The caller passes no date; the filler enters this one itself.
    EXPECT_STREQ(gExtRows[1].invalid_date, "20991231");

    // A missing file is an error, unlike a short one, and the message carries the area number 3.
    EXPECT_FALSE(SetExtAreaRow(201, false, 3, world.File("missing.bin"), name, message));
    EXPECT_EQ(message, QStringLiteral("拡張エリア3 ファイルが見つかりません。"));
    EXPECT_FALSE(SetExtAreaRow(201, false, 4, fullFile, name, message));
}

TEST_F(RowFillTest, UserAreaPathMustFitItsField)
{
    test::TempWorld world;
    QString message;
    EXPECT_FALSE(SetUserAreaRow(201, false, world.File("none.dat"), message));
    EXPECT_EQ(message, QStringLiteral("ユーザーエリア ファイルが見つかりません。"));

    // A path of 260 characters would overrun the 520-byte field.
    QString longName = world.Path() + u'/';
    // The folder and the slash count towards the 260 characters, so the letters only fill up what
    // is left.
    longName += QString(260 - longName.size(), u'a');
    // Stops the test if the temporary folder's own path is already longer than that.
    ASSERT_EQ(longName.size(), 260);
    // The file has to exist; otherwise the call would be refused for a missing file and the length
    // never tried.
    ASSERT_TRUE(test::WriteAll(longName, "x"));
    // Drops the earlier message, which would satisfy the check for a non-empty one.
    message.clear();
    EXPECT_FALSE(SetUserAreaRow(201, false, longName, message));
    EXPECT_FALSE(message.isEmpty());
    // Nothing of the long path was copied, not even a shortened part.
    EXPECT_EQ(gUAreaRow.uarea_data.accountFile[0], u'\0');

    const QString ok = world.File("account.dat");
    ASSERT_TRUE(test::WriteAll(ok, "x"));
    message.clear();
    EXPECT_TRUE(SetUserAreaRow(302, true, ok, message));
    EXPECT_EQ(WideField(gUAreaRow.uarea_data.accountFile), ok);
    // An empty path is accepted without looking for a file and clears the path stored by the call
    // before.
    EXPECT_TRUE(SetUserAreaRow(201, true, QString(), message));
    EXPECT_EQ(gUAreaRow.uarea_data.accountFile[0], u'\0');
}

// The state is 0 when no slot has a row number, 1 when some have one and 2 when all have.
TEST_F(RowFillTest, AreaSetStateAndFlagTexts)
{
    TKavUserRow row;
    EXPECT_EQ(GetAreaSetState(row), 0);
    // A single slot is enough for 1, and its number need not be 1.
    row.areas[4].auto_ = 3;
    EXPECT_EQ(GetAreaSetState(row), 1);
    for (TKavAreaSlot& slot : row.areas) {
        slot.auto_ = 1;
    }
    EXPECT_EQ(GetAreaSetState(row), 2);

    const std::array<bool, 9> flags = {true, false, true, false, false, false, false, false, true};
    // The flag at index i becomes the character at position i, so indexes 0, 2 and 8 give the
    // three ones.
    EXPECT_EQ(BoolsToFlagText(flags), QStringLiteral("101000001"));
    // Only "1" reads as true: the "x" at index 1 counts as false, just like "0".
    EXPECT_EQ(FlagTextToBools(QStringLiteral("1x1000001")), flags);
}

}  // namespace
}  // namespace kav
