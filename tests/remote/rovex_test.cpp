// Remote update files for the users of a CSV list: the lines checked against
// the database, one file per good line, each applied by kavsim as the user's
// PC and confirmed by the status check; a user whose row cannot be stored
// keeps no file.
#include "core/state/named_codes.h"
#include "remote/rovex_run.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>

#include "card/areas/kav_card_session.h"
#include "card/driver/kav_carvo.h"
#include "core/db/kav_sqlite.h"
#include "core/db/kav_staged_files.h"
#include "core/text/csv_file.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_area_catalogue.h"
#include "devices/kav_sim_control.h"
#include "remote/ui/check_list_view.h"
#include "remote/ui/rovex_form.h"
#include "tests/remote/remote_check_fixture.h"
#include "tests/support/gui_app.h"
#include "tests/support/qstring_print.h"

#include <sys/stat.h>
#include <functional>

namespace kav::test {
namespace {

class RecordingRovexView : public RovexRunView {
public:
    void LinesCounted(int lines) override { this->lines = lines; }
    void FilesCounted(int files) override { this->files = files; }
    void ShowRow(int row) override { shown << row; }
    void RowChanged(int row) override
    {
        if (rowChanged)
            rowChanged(row);
    }
    void PumpMessages() override {}
    int lines = 0, files = 0;
    QList<int> shown;
    std::function<void(int)> rowChanged;  // what happens elsewhere meanwhile
};

// Items of a good line: standard area 1 "Door-A" for the user.
QStringList Items(const QString& serial, const QString& name)
{
    QStringList items(kRovexLineItemCount);
    items[0] = serial;
    items[1] = name;
    const char* std1[] = {"Door-A", "SUB00001", "OP01", "20301231", "110000000", "0"};
    for (int i = 0; i < 6; ++i) items[2 + i] = QString::fromLatin1(std1[i]);
    for (int i = 47; i <= 50; ++i) items[i] = QStringLiteral("1");
    return items;
}

QString Line(const QStringList& items)
{
    return items.join(u',');
}

class RovexTest : public RemoteCheckTest {
protected:
    void SetUp() override
    {
        RemoteCheckTest::SetUp();
        gRemoteMode = true;
    }

    // A registered user with a serial number and no areas (no card issued yet).
    void Register(const QString& name, const QString& serial)
    {
        RegisterUser(name, serial, 201, false);
        Tick();
    }

    // A user whose card carries standard area 1 "Door-A", as a merge stores it.
    void RegisterIssued(const QString& name, const QString& serial)
    {
        RegisterUser(name, serial, 208, true);
        Tick();
    }

    // alice, bob and carol, each with a blank card of their own; their serial numbers.
    QStringList ThreeUsers()
    {
        QStringList serials;
        for (const char* name : {"alice", "bob", "carol"}) {
            serials << NewCard();
            Register(name, serials.last());
        }
        return serials;
    }

    // A blank card put into the reader; its serial number.
    QString NewCard()
    {
        CloseKey();
        char serial[17] = {};
        EXPECT_EQ(KavSimNewCard(nullptr, 0, 0, serial), KAV_SIM_OK);
        return QString::fromLatin1(serial);
    }

    QString WriteList(const QStringList& lines)
    {
        const QString path = m_dataDir.filePath("list.csv");
        EXPECT_TRUE(WriteAll(path, lines.join("\r\n").toLatin1() + "\r\n"));
        return path;
    }

    RovexCreation Create(const QString& path, RovexMode mode = RovexMode::Issue)
    {
        RovexRunInput input;
        input.mode = mode;
        input.path = path;
        input.start = QDate(2030, 1, 1);
        input.days = QStringLiteral("7");
        std::strcpy(input.issuer, kIssuer);
        std::strcpy(input.owner, kOwner);
        return CreateRemoteFiles(input, m_rows, m_rovexView);
    }

    QStringList RemoteFiles() const
    {
        return QDir(m_dataDir.filePath("Remote Files")).entryList(QDir::Files, QDir::Name);
    }

    // kavsim on the file with its user's card in the reader.
    int ApplyWithCard(const QString& serial, const QString& file)
    {
        CloseKey();
        EXPECT_EQ(KavSimInsertCard(serial.toLatin1().constData()), KAV_SIM_OK);
        const KavsimRun run =
            RunKavsim({"remote", "apply", m_dataDir.filePath("Remote Files/" + file), "--today", kApplyDay,
                       "--status-dir", m_check});
        if (run.exitCode != 0)
            ADD_FAILURE() << run.err.toStdString();
        return run.exitCode;
    }

    uint16_t State(const QString& name) { return IssueState(name.toLatin1().constData()); }

    // alice's and bob's files applied on their PCs, then the status check
    // confirms both; the card of the last one stays in the reader.
    void ExpectBothAppliedAndConfirmed(const QString& alice, const QString& aliceFile, const QString& bob,
                                       const QString& bobFile)
    {
        EXPECT_EQ(ApplyWithCard(alice, aliceFile), 0);
        EXPECT_EQ(ApplyWithCard(bob, bobFile), 0);
        ASSERT_EQ(List().Count(), 2);
        const RemoteRunResult check = RunCheck();
        EXPECT_FALSE(check.failed) << check.errors.join('\n').toStdString();
        EXPECT_EQ(m_list.Get(0).FDataStatus, remote_text::kDone);
        EXPECT_EQ(m_list.Get(1).FDataStatus, remote_text::kDone);
        EXPECT_EQ(State("alice"), issue_state::kIssued);
        EXPECT_EQ(State("bob"), issue_state::kIssued);
    }

    // alice and bob, each with a blank card of their own, and the list that issues both.
    struct AliceAndBobList {
        QString alice, bob, path;
    };
    AliceAndBobList AliceAndBob()
    {
        AliceAndBobList made;
        made.alice = NewCard();
        Register("alice", made.alice);
        made.bob = NewCard();
        Register("bob", made.bob);
        made.path = WriteList({Line(Items(made.alice, "alice")), Line(Items(made.bob, "bob"))});
        return made;
    }

    ScopedRecordingUi m_ui;
    TRovexDataList m_rows;
    RecordingRovexView m_rovexView;
};

TEST_F(RovexTest, GoodLinesGetFilesThatApplyAndAreConfirmedRefusedLinesShowWhy)
{
    const QStringList serials = ThreeUsers();
    const QString &alice = serials[0], &bob = serials[1], &carol = serials[2];
    QStringList shortLine = Items(bob, "bob");
    shortLine.removeLast();
    QStringList fingerprint = Items(carol, "carol");
    fingerprint[45] = QStringLiteral("1");
    const QString path = WriteList({Line(Items(alice, "alice")), Line(shortLine), Line(Items(bob, "bob")),
                                    Line(Items("00000000000000AA", "dave")), Line(Items(alice, "alice")),
                                    Line(fingerprint)});

    const RovexListing listing = ListRovexFile(RovexMode::Issue, false, path, m_rows, m_rovexView);
    ASSERT_TRUE(listing.ok) << listing.error.toStdString();
    EXPECT_EQ(m_rovexView.lines, 6);
    struct Row {
        const char* name;
        const char* kind;
        const char* status;
    } const expected[] = {
        {"alice", "発行", ""},
        {"bob", "CSVエラー", "項目数が正しくありません。"},
        {"bob", "発行", ""},
        {"dave", "CSVエラー", "Kavユーザー名が登録されていないため処理を継続できません。"},
        {"alice", "CSVエラー", "同じKavユーザー名のリモート更新データを同時に複数作成することはできません。"},
        {"carol", "CSVエラー",
         "指紋認証機能に未対応の認証キーに発行しようとしています。この認証キーを使用する場合は発行データの指紋認証機能を"
         "オフにしてください。"},
    };
    ASSERT_EQ(m_rows.Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m_rows.Get(i).FKavUserName, QString::fromUtf8(expected[i].name)) << i;
        EXPECT_EQ(m_rows.Get(i).FDataType, QString::fromUtf8(expected[i].kind)) << i;
        EXPECT_EQ(m_rows.Get(i).FDataStatus, QString::fromUtf8(expected[i].status)) << i;
    }
    EXPECT_EQ(m_rows.Get(0).FSerialNo, alice);
    int index = 0;
    int32_t id = 0;
    QString subcode;
    FindAreaName("Door-A", id, subcode, index);
    EXPECT_EQ(index, 0) << "the listing keeps no area name the lines brought";
    EXPECT_TRUE(RemoteFiles().isEmpty());

    const RovexCreation creation = Create(path);
    EXPECT_TRUE(creation.error.isEmpty()) << creation.error.toStdString();
    EXPECT_EQ(creation.written, 2);
    EXPECT_EQ(m_rovexView.files, 2);
    EXPECT_EQ(m_rovexView.shown, QList<int>({0, 2})) << "rows are those of the lines";
    EXPECT_EQ(m_rows.Get(0).FDataStatus, rovex_text::kSuccess);
    EXPECT_EQ(m_rows.Get(2).FDataStatus, rovex_text::kSuccess);
    EXPECT_EQ(m_rows.Get(4).FDataStatus, QString::fromUtf8(expected[4].status)) << "refused rows keep why";
    const QStringList files = RemoteFiles();
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].startsWith("KD-alice-" + alice + "-20300101(20300101-20300107)")) << files[0].toStdString();
    EXPECT_TRUE(files[1].startsWith("KD-bob-" + bob + "-")) << files[1].toStdString();
    EXPECT_EQ(creation.lastFile, m_dataDir.filePath("Remote Files/" + files[1]));
    EXPECT_EQ(State("alice"), issue_state::kPending);
    EXPECT_EQ(State("bob"), issue_state::kPending);
    EXPECT_EQ(State("carol"), issue_state::kNone);

    // The user's PC: an empty execution password, the key from the card's serial number.
    ExpectBothAppliedAndConfirmed(alice, files[0], bob, files[1]);
    EXPECT_EQ(CardStdName(0), "Door-A");
}

TEST_F(RovexTest, OverLongLinesAndForeignBytesAreRefusedUnreadAndTheLinesAfterThemKeepTheirRows)
{
    const QStringList serials = ThreeUsers();
    QStringList huge = Items(serials[2], "carol");
    huge[46] = QString(kMaxInputLineBytes, u'r');
    QStringList foreign = Items(serials[2], "carol");
    foreign[46] = QStringLiteral("memo\u00FF");  // a byte that is no code page 932 character
    const QString path = WriteList(
        {Line(Items(serials[0], "alice")), Line(huge), Line(foreign), Line(Items(serials[1], "bob"))});

    const RovexListing listing = ListRovexFile(RovexMode::Issue, false, path, m_rows, m_rovexView);
    ASSERT_TRUE(listing.ok) << listing.error.toStdString();
    EXPECT_EQ(m_rovexView.lines, 4);
    ASSERT_EQ(m_rows.Count(), 4);
    const char* const refusals[] = {"2行目の長さが上限を超えています。",
                                    "CSVファイルの行にUnicode文字を使用することはできません。"};
    for (int row = 1; row <= 2; ++row) {
        EXPECT_TRUE(m_rows.Get(row).FKavUserName.isEmpty()) << "the line is not parsed";
        EXPECT_EQ(m_rows.Get(row).FDataType, QString::fromUtf8("CSVエラー"));
        EXPECT_EQ(m_rows.Get(row).FDataStatus, QString::fromUtf8(refusals[row - 1]));
    }
    EXPECT_EQ(m_rows.Get(3).FKavUserName, "bob");

    const RovexCreation creation = Create(path);
    EXPECT_TRUE(creation.error.isEmpty()) << creation.error.toStdString();
    EXPECT_EQ(creation.written, 2);
    EXPECT_EQ(m_rovexView.shown, QList<int>({0, 3}));
    EXPECT_EQ(State("carol"), issue_state::kNone);
}

TEST_F(RovexTest, AUserWhoseRowIsNotStoredKeepsNoFileAndThePassStopsThere)
{
    const QStringList serials = ThreeUsers();
    const QString &alice = serials[0], &bob = serials[1], &carol = serials[2];
    const QString path =
        WriteList({Line(Items(alice, "alice")), Line(Items(bob, "bob")), Line(Items(carol, "carol"))});
    ASSERT_TRUE(ListRovexFile(RovexMode::Issue, false, path, m_rows, m_rovexView).ok);
    {
        SqliteDb conn;
        ASSERT_TRUE(conn.Open(gDBPath));
        ASSERT_TRUE(conn.Exec("CREATE TRIGGER refuse BEFORE INSERT ON user_tbl WHEN NEW.kav_username='bob' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    }

    const RovexCreation creation = Create(path);
    EXPECT_FALSE(creation.error.isEmpty());
    EXPECT_EQ(creation.written, 1);
    EXPECT_EQ(m_rows.Get(0).FDataStatus, rovex_text::kSuccess);
    EXPECT_EQ(m_rows.Get(1).FDataStatus, rovex_text::kFailure);
    EXPECT_EQ(m_rows.Get(2).FDataStatus, "") << "the pass ends at the failing user";
    const QStringList files = RemoteFiles();
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    EXPECT_TRUE(files[0].startsWith("KD-alice-"));
    EXPECT_EQ(State("alice"), issue_state::kPending) << "the users before it stay written";
    EXPECT_EQ(State("bob"), issue_state::kNone);
    EXPECT_EQ(State("carol"), issue_state::kNone);
}

TEST_F(RovexTest, ABatchThatCannotBeCommittedTakesItsFilesBack)
{
    const QStringList serials = ThreeUsers();
    const QString path = WriteList({Line(Items(serials[0], "alice")), Line(Items(serials[1], "bob"))});
    ASSERT_TRUE(ListRovexFile(RovexMode::Issue, false, path, m_rows, m_rovexView).ok);
    // Another program reads the database all along: the batch's commit finds it locked.
    SqliteDb reader;
    ASSERT_TRUE(reader.Open(gDBPath));
    ASSERT_TRUE(reader.Exec("BEGIN"));
    ASSERT_TRUE(reader.Exec("SELECT COUNT(*) FROM user_tbl"));

    const RovexCreation creation = Create(path);
    (void)reader.Exec("ROLLBACK");
    EXPECT_FALSE(creation.error.isEmpty());
    EXPECT_EQ(creation.written, 0);
    EXPECT_EQ(m_rovexView.shown, QList<int>({0, 1})) << "both files were written before the commit";
    EXPECT_EQ(m_rows.Get(0).FDataStatus, rovex_text::kFailure);
    EXPECT_EQ(m_rows.Get(1).FDataStatus, rovex_text::kFailure);
    EXPECT_TRUE(RemoteFiles().isEmpty()) << RemoteFiles().join(' ').toStdString();
    EXPECT_EQ(State("alice"), issue_state::kNone);
    EXPECT_EQ(State("bob"), issue_state::kNone);
}

// A file whose name something else takes after it was written keeps its
// temporary name at the commit: its row is stored, but the user's PC finds
// no file under that name, so the row is no success.
TEST_F(RovexTest, AFileThatCannotTakeItsNameAtTheCommitIsNoSuccess)
{
    const QStringList serials = ThreeUsers();
    const QString path = WriteList({Line(Items(serials[0], "alice")), Line(Items(serials[1], "bob"))});
    ASSERT_TRUE(ListRovexFile(RovexMode::Issue, false, path, m_rows, m_rovexView).ok);
    const QDir folder(m_dataDir.filePath("Remote Files"));
    m_rovexView.rowChanged = [&](int row) {
        for (const QString& name : folder.entryList({"*.uncommitted"}, QDir::Files | QDir::Hidden)) {
            if (row == 0 && name.startsWith("KD-alice-")) {
                ASSERT_TRUE(folder.mkpath(StagedFinalPath(folder.filePath(name))));
            }
        }
    };
    const RovexCreation creation = Create(path);
    EXPECT_TRUE(creation.error.contains("一時ファイルのまま残しています")) << creation.error.toStdString();
    EXPECT_EQ(creation.written, 1);
    EXPECT_EQ(m_rows.Get(0).FDataStatus, rovex_text::kFailure);
    EXPECT_EQ(m_rows.Get(1).FDataStatus, rovex_text::kSuccess);
    EXPECT_EQ(State("alice"), issue_state::kPending);
    const QStringList files = RemoteFiles();
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    EXPECT_TRUE(files[0].startsWith("KD-alice-") && files[0].endsWith(".uncommitted")) << files[0].toStdString();
    EXPECT_TRUE(files[1].startsWith("KD-bob-")) << files[1].toStdString();
}

TEST_F(RovexTest, AnUpdateOfAnIssuedCardAppliesAndIsConfirmed)
{
    // The card carries std1 "Door-A", issued here with the test's passwords.
    PrepareIssue(false);
    gRemoteMode = false;
    CommandCode = 300;
    uint8_t aborted = 0;
    TKavResult result;
    QString message;
    ASSERT_TRUE(ExecKeyProcess(aborted, kIssuer, kIssuer, kOwner, result, message)) << message.toStdString();
    ASSERT_EQ(aborted, 0);
    CloseKey();
    RegisterIssued("yamada", m_serial);
    QStringList items = Items(m_serial, "yamada");
    items[4] = QStringLiteral("OP02");
    const QString path = WriteList({Line(items)});

    const RovexListing listing = ListRovexFile(RovexMode::Update, false, path, m_rows, m_rovexView);
    ASSERT_TRUE(listing.ok) << m_rows.Get(0).FDataStatus.toStdString();
    EXPECT_EQ(m_rows.Get(0).FDataType, "更新");
    const RovexCreation creation = Create(path, RovexMode::Update);
    ASSERT_EQ(creation.written, 1) << creation.error.toStdString();
    EXPECT_EQ(State("yamada"), issue_state::kPending);

    EXPECT_EQ(ApplyWithCard(m_serial, RemoteFiles().value(0)), 0);
    ASSERT_EQ(List().Count(), 1);
    EXPECT_FALSE(RunCheck().failed);
    EXPECT_EQ(m_list.Get(0).FDataStatus, remote_text::kDone);
    EXPECT_EQ(State("yamada"), issue_state::kIssued);
    EXPECT_EQ(CardStdName(0), "Door-A");
}

TEST_F(RovexTest, TheLinesOfAnIssuedCardAreCheckedAreaByArea)
{
    const QString issued = NewCard();
    const QString blank = NewCard();
    RegisterIssued("ito", issued);
    Register("ueno", blank);
    QStringList std2Only = Items(issued, "ito");
    for (int i = 0; i < 6; ++i) {
        std2Only[8 + i] = std2Only[2 + i];
        std2Only[2 + i].clear();
    }
    std2Only[8] = QStringLiteral("Door-B");
    std2Only[9] = QStringLiteral("SUB00002");
    const QString updateAll = Line(Items(issued, "ito"));

    struct Case {
        RovexMode mode;
        bool onlyOwner;
        QString line;
        const char* kind;
        const char* status;
    } const cases[] = {
        {RovexMode::Update, false, updateAll, "更新", ""},
        {RovexMode::Update, false, Line(std2Only), "CSVエラー", "標準エリア1 更新情報が設定されていないため更新できません。"},
        {RovexMode::Update, true, Line(std2Only), "CSVエラー", "標準エリア2 対象エリアが発行されていないため更新できません。"},
        {RovexMode::Issue, false, updateAll, "CSVエラー",
         "標準エリア1 対象エリアが既に発行されているため処理を継続できません。"},
        {RovexMode::Issue, false, Line(std2Only), "発行", ""},
        {RovexMode::Update, false, Line(Items(blank, "ueno")), "DBエラー", "未発行のため処理を継続できません。"},
        {RovexMode::Issue, false, Line(Items(blank, "ito")), "DBエラー", "登録されているシリアル番号と一致しません。"},
    };
    for (const Case& c : cases) {
        const QString path = WriteList({c.line});
        (void)ListRovexFile(c.mode, c.onlyOwner, path, m_rows, m_rovexView);
        ASSERT_EQ(m_rows.Count(), 1);
        EXPECT_EQ(m_rows.Get(0).FDataType, QString::fromUtf8(c.kind)) << c.line.toStdString();
        EXPECT_EQ(m_rows.Get(0).FDataStatus, QString::fromUtf8(c.status)) << c.line.toStdString();
    }

    // The creation pass turns an update of the issued area into its task.
    for (const bool onlyOwner : {false, true}) {
        RovexPass pass = MakeRovexPass(RovexMode::Update, true, onlyOwner, QString());
        CommandCode = 210;
        QString name, kind, message;
        ASSERT_TRUE(ParseRovexLine(pass, updateAll, name, message)) << message.toStdString();
        ASSERT_TRUE(CheckRovexUser(pass, name, kind, message)) << message.toStdString();
        EXPECT_EQ(gUserRow.key_status, key_state::kPendingUpdate);
        EXPECT_EQ(gUserRow.areas[AreaStd1].status, 5);
        EXPECT_NE(gUserRow.areas[AreaStd1].auto_, 0) << "the stored area row";
        EXPECT_EQ(gAreaTaskCodes[AreaStd1], onlyOwner ? kTaskOwnerPassword : kTaskUpdate);
        EXPECT_EQ(gAreaTaskCodes[AreaLogon], kTaskNothing);
    }
}

TEST_F(RovexTest, LineItemsAreSplitOnCommasOnlyAndTheUpdateFlagsAreChecked)
{
    struct Case {
        RovexMode mode;
        int item;  // -1: drop the last item, -2: add one
        const char* value;
        const char* message;  // "" accepted
    } const cases[] = {
        {RovexMode::Issue, -1, "", "項目数が正しくありません。"},
        {RovexMode::Issue, -2, "", "項目数が正しくありません。"},
        {RovexMode::Issue, 46, "two words , here", ""},
        {RovexMode::Issue, 47, "x", ""},
        {RovexMode::Update, 47, "x", "ログオンエリア Windowsパスワードの更新設定が入力されていないか不正な値です。"},
        {RovexMode::Update, 49, "2", "拡張エリア2 拡張エリアデータの更新設定が入力されていないか不正な値です。"},
        {RovexMode::Update, 48, "0", ""},
        {RovexMode::Issue, 0, "123", "シリアル番号の桁数が不正です。"},
        {RovexMode::Issue, 45, "2", "指紋センサー認証の使用フラグに無効な値が設定されています。"},
    };
    for (const Case& c : cases) {
        QStringList items = Items(m_serial, "kato");
        for (int i = 2; i < 8; ++i) items[i].clear();  // no area: nothing goes to the catalogue
        if (c.item == -1)
            items.removeLast();
        else if (c.item == -2)
            items << QString();
        else
            items[c.item] = QString::fromUtf8(c.value);
        // A value with a comma is quoted; its blanks stay in the item.
        if (c.item == 46)
            items[46] = u'|' + items[46] + u'|';
        RovexPass pass = MakeRovexPass(c.mode, false, false, QString());
        QString name, message;
        const bool ok = ParseRovexLine(pass, Line(items), name, message);
        EXPECT_EQ(ok, *c.message == '\0') << c.item << " " << c.value;
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.item << " " << c.value;
        EXPECT_EQ(name, "kato");
        if (c.item == 46 && ok) {
            EXPECT_EQ(WideField(gUserRow.user_data.remark), "two words , here");
        }
    }
    // Control characters stay in the items: a NUL in the serial number would cut it where it is stored.
    QStringList items = Items(m_serial, "kato");
    for (int i = 2; i < 8; ++i) items[i].clear();
    items[0][7] = QChar(0);
    RovexPass pass = MakeRovexPass(RovexMode::Issue, false, false, QString());
    QString name, message;
    EXPECT_FALSE(ParseRovexLine(pass, Line(items), name, message));
    EXPECT_EQ(message, "シリアル番号の桁数が不正です。");
}

TEST_F(RovexTest, InputAndFileChecks)
{
    struct Case {
        QDate start;
        const char* days;
        const char* issuer;
        const char* issuerConfirm;
        const char* owner;
        const char* message;  // "" passes
        const char* focus;
    } const cases[] = {
        {QDate(2029, 12, 31), "7", kIssuer, kIssuer, kOwner, "有効な日付を入力してください。", "DTPicker_Start"},
        {QDate(2030, 1, 1), "0", kIssuer, kIssuer, kOwner, "有効な日数を入力してください。", "Ed_LimitDays"},
        {QDate(2030, 1, 1), "", kIssuer, kIssuer, kOwner, "有効な日数を入力してください。", "Ed_LimitDays"},
        {QDate(2030, 1, 1), "7", kIssuer, "other-pass", kOwner, nullptr, "Ed_PassS2"},
        {QDate(2030, 1, 1), "7", kIssuer, kIssuer, "", nullptr, "Ed_PassH1"},
        {QDate(2030, 1, 1), "7", "パスワード１２３４", "パスワード１２３４", kOwner, nullptr, "Ed_PassS1"},
        {QDate(2030, 1, 1), "9999", kIssuer, kIssuer, kOwner, "", ""},
    };
    for (const Case& c : cases) {
        RovexInput in{c.start, c.days, kIssuer, c.issuerConfirm, c.owner, c.owner, QDate(2030, 1, 1)};
        in.issuer = QString::fromUtf8(c.issuer);
        in.issuerConfirm = QString::fromUtf8(c.issuerConfirm);
        const RovexInputCheck check = CheckRovexInput(in);
        EXPECT_EQ(check.ok, c.message && *c.message == '\0') << c.focus;
        if (c.message) {
            EXPECT_EQ(check.message, QString::fromUtf8(c.message));
        }
        EXPECT_EQ(check.focus, QString::fromUtf8(c.focus));
    }
    const RovexInputCheck good = CheckRovexInput({QDate(2030, 1, 1), "7", kIssuer, kIssuer, kOwner, kOwner,
                                                  QDate(2030, 1, 1)});
    EXPECT_STREQ(good.issuer, kIssuer);

    EXPECT_EQ(CheckRovexFile(m_dataDir.filePath("missing.csv")), "ファイルが見つかりません。");
    const QString fifo = m_dataDir.filePath("fifo.csv");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(CheckRovexFile(fifo), "ファイルの読み込みに失敗しました。") << "not opened: nothing writes to it";
    const QString utf8 = m_dataDir.filePath("utf8.csv");
    ASSERT_TRUE(WriteAll(utf8, QStringLiteral("1234567890ABCDEF,山田,テスト\r\n").toUtf8()));
    EXPECT_EQ(CheckRovexFile(utf8),
              "この文字コードで作成されたファイルには未対応です。\r\nShift_JIS形式でファイルを再作成してください。");
}

TEST_F(RovexTest, TheDialogListsTheLinesAndWritesTheFilesAsShown)
{
    GuiApp();
    const QString alice = NewCard();
    Register("alice", alice);
    const QString path = WriteList({Line(Items(alice, "alice")), Line(Items(m_serial, "nobody"))});

    TFormRovex form;
    form.show();
    QApplication::processEvents();
    auto* execute = form.findChild<QPushButton*>("Btn_KeyUpdate");
    auto* onlyOwner = form.findChild<QCheckBox*>("Chk_OnlyHPass");
    auto* list = form.findChild<CheckListView*>("ListView_Rovex");
    EXPECT_EQ(form.windowTitle(), "CSVファイルからリモート更新ファイルを作成");
    EXPECT_FALSE(execute->isEnabled()) << "nothing opened yet";

    m_ui.service.PushFile(path);
    form.findChild<QAction*>("MF_FileOpen_Issue")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(list->model()->rowCount(), 2);
    const QStringList captions{"Kavユーザー名", "シリアル番号", "ファイル内容", "ステータス"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(list->model()->headerData(c, Qt::Horizontal).toString(), captions[c]);
        EXPECT_GT(list->columnWidth(c), 0);
    }
    EXPECT_EQ(list->model()->index(0, 1).data().toString(), alice);
    EXPECT_EQ(list->model()->index(0, 2).data().toString(), "発行");
    EXPECT_EQ(list->model()->index(1, 2).data().toString(), "CSVエラー");
    EXPECT_EQ(list->model()->index(1, 3).data().toString(), "Kavユーザー名が登録されていないため処理を継続できません。");
    EXPECT_EQ(form.PanelText(0), "2件");
    EXPECT_TRUE(list->verticalHeader()->isVisible());
    EXPECT_EQ(list->model()->headerData(1, Qt::Vertical).toString(), "2") << "the line a row is about";
    EXPECT_TRUE(execute->isEnabled());
    EXPECT_TRUE(form.findChild<QAction*>("MR_KeyUpdate")->isEnabled());
    EXPECT_FALSE(onlyOwner->isEnabled()) << "issue mode";
    EXPECT_TRUE(form.findChild<QLineEdit*>("Ed_PassS1")->isEnabled());
    EXPECT_EQ(m_ui.service.Events().front().file.caption, "開く - インポート(発行)");

    // Without passwords nothing is written. The dialog offers the passwords of
    // this process's last run, which an earlier test may have left: clear them
    // as the administrator would.
    for (const char* name : {"Ed_PassS1", "Ed_PassS2", "Ed_PassH1", "Ed_PassH2"}) {
        form.findChild<QLineEdit*>(name)->clear();
    }
    execute->click();
    EXPECT_EQ(m_ui.service.MessageTexts().value(0), "発行者パスワードを入力してください。");
    EXPECT_TRUE(RemoteFiles().isEmpty());

    // A pass killed before its commit left a file under a temporary name.
    ASSERT_TRUE(QDir().mkpath(m_dataDir.filePath("Remote Files")));
    ASSERT_TRUE(WriteAll(m_dataDir.filePath("Remote Files/KD-old.dat.00112233aabbccdd.uncommitted"), "x"));

    for (const char* name : {"Ed_PassS1", "Ed_PassS2"}) form.findChild<QLineEdit*>(name)->setText(kIssuer);
    for (const char* name : {"Ed_PassH1", "Ed_PassH2"}) form.findChild<QLineEdit*>(name)->setText(kOwner);
    m_ui.service.Clear();
    m_ui.service.PushAnswer(MsgNo);
    execute->click();
    QApplication::processEvents();
    EXPECT_EQ(list->model()->index(0, 3).data().toString(), "成功");
    EXPECT_EQ(RemoteFiles().size(), 1) << "the leftover is gone";
    EXPECT_EQ(m_ui.service.MessageTexts().value(0),
              "前回中断されたリモート更新ファイルの作成で残っていた一時ファイルを1件削除しました。");
    EXPECT_EQ(form.PanelText(0), "1件 作成しました。");
    EXPECT_FALSE(execute->isEnabled()) << "until a file is opened again";
    EXPECT_TRUE(form.isEnabled());
    const QStringList texts = m_ui.service.MessageTexts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().startsWith("リモート更新ファイルを作成しました。\r\n\r\n")) << texts.join('|').toStdString();
    EXPECT_EQ(State("alice"), issue_state::kPending);

    // The next dialog starts from the date and count of this one.
    form.findChild<QLineEdit*>("Ed_LimitDays")->setText("14");
    form.close();
    EXPECT_EQ(gSettings.stored.remoteStartDate, 20300101);
    EXPECT_EQ(gSettings.stored.remoteDays, 14);
}

// A pass killed after its commit left the file of a stored user under its
// temporary name: opening a list names it (the user is pending and could not
// be listed again), removes a leftover that has no row, and says so; the file
// then applies and its user is confirmed.
TEST_F(RovexTest, OpeningAListFinishesTheFilesOfUsersAKilledPassStored)
{
    GuiApp();
    const auto [alice, bob, path] = AliceAndBob();
    ASSERT_TRUE(ListRovexFile(RovexMode::Issue, false, path, m_rows, m_rovexView).ok);
    ASSERT_EQ(Create(path).written, 2);
    const QStringList files = RemoteFiles();
    ASSERT_EQ(files.size(), 2);
    const QString folder = m_dataDir.filePath("Remote Files/");
    const QByteArray content = ReadAll(folder + files[0]);
    // alice's file as the kill left it, and one of a pass that never committed.
    ASSERT_TRUE(QFile::rename(folder + files[0], folder + files[0] + ".0123456789abcdef.uncommitted"));
    ASSERT_TRUE(WriteAll(folder + "KD-carol-00000000000000CC-20300101(20300101-20300107).dat.fedcba9876543210.uncommitted",
                         "x"));

    TFormRovex form;
    form.show();
    QApplication::processEvents();
    m_ui.service.Clear();
    m_ui.service.PushFile(path);
    form.findChild<QAction*>("MF_FileOpen_Issue")->trigger();
    QApplication::processEvents();
    ASSERT_FALSE(m_ui.service.Events().empty());
    EXPECT_EQ(m_ui.service.MessageTexts().value(0),
              "前回中断されたリモート更新ファイルの作成で登録済みだったリモート更新ファイル1件の作成を完了しました。\r\n"
              "前回中断されたリモート更新ファイルの作成で残っていた一時ファイルを1件削除しました。");
    EXPECT_EQ(RemoteFiles(), files);
    EXPECT_EQ(ReadAll(folder + files[0]), content);
    EXPECT_FALSE(form.findChild<QPushButton*>("Btn_KeyUpdate")->isEnabled()) << "both are pending";
    form.close();

    EXPECT_EQ(ApplyWithCard(alice, files[0]), 0);
    ASSERT_EQ(List().Count(), 2);
    const RemoteRunResult check = RunCheck();
    EXPECT_FALSE(check.failed) << check.errors.join('\n').toStdString();
    EXPECT_EQ(m_list.Get(0).FDataStatus, remote_text::kDone);
    EXPECT_EQ(m_list.Get(1).FDataStatus, remote_text::kNotYet);
}

// A pass that crosses midnight stamps every row and names every file with
// the day it was run on: the status check finds each user's status file, and
// a file left under its temporary name (a kill between the commit and the
// renames) is named by the next pass.
TEST_F(RovexTest, APassThatCrossesMidnightNamesEveryFileWithTheDayOfItsRows)
{
    GuiApp();
    const auto [alice, bob, path] = AliceAndBob();
    const auto setClock = [this](const QDateTime& when) {
        m_now = when;
        m_clock.reset();
        m_clock = std::make_unique<ScopedClock>(m_now);
    };
    setClock(QDateTime(QDate(2030, 1, 1), QTime(23, 59, 59)));

    TFormRovex form;
    form.show();
    QApplication::processEvents();
    m_ui.service.PushFile(path);
    form.findChild<QAction*>("MF_FileOpen_Issue")->trigger();
    QApplication::processEvents();
    form.findChild<QDateEdit*>("DTPicker_Start")->setDate(QDate(2030, 1, 1));
    form.findChild<QLineEdit*>("Ed_LimitDays")->setText("7");
    for (const char* name : {"Ed_PassS1", "Ed_PassS2"}) form.findChild<QLineEdit*>(name)->setText(kIssuer);
    for (const char* name : {"Ed_PassH1", "Ed_PassH2"}) form.findChild<QLineEdit*>(name)->setText(kOwner);
    // Midnight passes as the dialog turns to bob: his line was checked, his file is still to come.
    auto* list = form.findChild<CheckListView*>("ListView_Rovex");
    QObject::connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, &form,
                     [&](const QModelIndex& current) {
                         if (current.row() == 1)
                             setClock(QDateTime(QDate(2030, 1, 2), QTime(0, 0, 1)));
                     });
    m_ui.service.Clear();
    m_ui.service.PushAnswer(MsgNo);
    form.findChild<QAction*>("MR_KeyUpdate")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(m_now.date(), QDate(2030, 1, 2)) << "the pass crossed midnight";
    EXPECT_EQ(list->model()->index(1, 3).data().toString(), "成功");
    form.close();

    const QStringList files = RemoteFiles();
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    EXPECT_EQ(files[0], "KD-alice-" + alice + "-20300101(20300101-20300107).dat");
    EXPECT_EQ(files[1], "KD-bob-" + bob + "-20300101(20300101-20300107).dat");
    {
        SqliteDb db;
        ASSERT_TRUE(db.Open(gDBPath));
        int64_t stamped = 0;
        ASSERT_TRUE(db.QueryInt("SELECT count(*) FROM user_tbl WHERE issue_status=90 AND "
                                "data_date='2030-01-01 23:59:59'",
                                stamped));
        EXPECT_EQ(stamped, 2) << "one moment for the whole pass";
    }

    // bob's file as a kill after the commit left it: the next pass names it.
    const QString folder = m_dataDir.filePath("Remote Files/");
    ASSERT_TRUE(QFile::rename(folder + files[1], folder + files[1] + ".0123456789abcdef.uncommitted"));
    const RovexListing listing = ListRovexFile(RovexMode::Issue, false, path, m_rows, m_rovexView);
    EXPECT_EQ(listing.leftovers.finished, 1);
    EXPECT_EQ(listing.leftovers.removed, 0);
    EXPECT_EQ(RemoteFiles(), files);

    ExpectBothAppliedAndConfirmed(alice, files[0], bob, files[1]);
}

}  // namespace
}  // namespace kav::test
