// The checks of the area-name, rename, bulk-deletion and settings dialogs,
// called directly.
#include "app/property/area_name_rules.h"
#include "app/delete_list.h"
#include "app/settings_rules.h"
#include "app/user_name_rules.h"
#include "core/result/kav_message.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_area_catalogue.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

// Taking the field by reference to an array keeps its size N, so AnsiBufToStr is handed the whole
// array and not a bare pointer. The text is read in the ANSI code page, the one the row fields are
// compared in below.
template <size_t N>
QString AnsiBufToStrForTest(const char (&field)[N])
{
    return AnsiBufToStr(kCodePageAnsi, field);
}

// Each case runs CheckAreaNameInput with a callback in place of the question box. The callback
// counts its calls and gives the answer planned in the case, so a question too many or too few
// shows up as well as a wrong result.
TEST(AreaNameRules, ChecksAndQuestionsInOrder)
{
    const QString question = AreaNameFileCharQuestion();
    EXPECT_EQ(question, "エリア名称に \\ / : , ; * ? \" < > | のいずれかが含まれているため\r\n[ キー名称ファイル ] "
                        "が作成できなくなります。\r\n\r\nそれでもよろしいですか？");
    struct Case {
        const char* name;
        const char* subcode;
        bool useSubcode;
        int answer;  // -1 no question expected, 0 Cancel, 1 OK
        const char* message;  // "" passes; "-" refused without a message (Cancel)
        const char* focus;
        const char* storedName;
        const char* storedSubcode;
    } cases[] = {
        {"   ", "", false, -1, "エリア名称を入力してください。", "Ed_AreaName", "", ""},
        {" Office ", "x", false, -1, "", "", "Office", ""},  // trimmed; subcode ignored without the flag
        {"O'Neil", "", false, -1, "エリア名称に ' を含める事はできません。", "Ed_AreaName", "", ""},
        {"a/b:c", "", false, 1, "", "", "a/b:c", ""},  // one question however many such characters
        {"a/b", "", false, 0, "-", "Ed_AreaName", "", ""},
        {"営業／部", "", false, -1, "", "", "営業／部", ""},  // full-width characters are not looked at
        {"営業", " ", true, -1, "サブコードを入力してください。", "Ed_SubCode", "", ""},
        {"営業", "Ａ1", true, -1, "全角文字は使用できません。", "Ed_SubCode", "", ""},
        {"営業", " S-01 ", true, -1, "", "", "営業", "S-01"},
        {"一二三四五六七八九", "", false, -1, "エリア名称は全角８文字（半角１６文字）以内で入力してください。",
         "Ed_AreaName", "", ""},
        {"一二三四五六七八", "", false, -1, "", "", "一二三四五六七八", ""},  // 16 bytes fit
        {"a\xF0\x9F\x99\x82", "", false, -1, "エリア名称にUnicode文字を使用することはできません。", "Ed_AreaName", "",
         ""},
    };
    for (const Case& c : cases) {
        QString name = QString::fromUtf8(c.name);
        QString subcode = QString::fromUtf8(c.subcode);
        int asked = 0;
        // A fresh row for each case, so that texts stored by an earlier case cannot satisfy the
        // comparison at the end of the loop.
        TKavAreaNameRow row;
        const AreaNameCheck check = CheckAreaNameInput(
            name, subcode, c.useSubcode,
            [&](const QString& q) {
                ++asked;
                EXPECT_EQ(q, question);
                return c.answer == 1;
            },
            row);
        // A refused question has no text of its own. The mark "-" is not empty, so ok is expected
        // to be false, and two lines further down it is turned into the empty message that Cancel
        // leaves.
        const QString expected = QString::fromUtf8(c.message);
        // With answer -1 no call is allowed, otherwise exactly one. "a/b:c" holds two of the
        // listed characters and still has to ask once.
        EXPECT_EQ(asked, c.answer < 0 ? 0 : 1) << c.name;
        EXPECT_EQ(check.ok, expected.isEmpty()) << c.name;
        EXPECT_EQ(check.message, expected == "-" ? QString() : expected) << c.name;
        EXPECT_EQ(check.focus, QString::fromLatin1(c.focus)) << c.name;
        // The row is looked at only after a pass; in the refused cases the stored texts of the
        // table play no part.
        if (check.ok) {
            EXPECT_EQ(AnsiBufToStrForTest(row.areaname), QString::fromUtf8(c.storedName)) << c.name;
            EXPECT_EQ(AnsiBufToStrForTest(row.subcode), QString::fromUtf8(c.storedSubcode)) << c.name;
        }
    }
}

// The second argument is the text for an operation that failed without a reason of its own. Codes
// 10 to 13 ignore it and have fixed texts, 0 gives no text at all, and code 9 carries it. The last
// check uses contains, so other text around it is allowed.
TEST(AreaNameRules, ResultTexts)
{
    EXPECT_EQ(AreaNameResultText(0, "x"), "");
    EXPECT_EQ(AreaNameResultText(10, "x"), "入力されたエリア名称は既に登録されています。");
    EXPECT_EQ(AreaNameResultText(11, "x"), "選択されたエリア名称は登録されていません。");
    EXPECT_EQ(AreaNameResultText(12, "x"), "選択されたエリア名称は発行データとして利用されているため、削除できません。");
    EXPECT_EQ(AreaNameResultText(13, "x"), "入力されたサブコードは既に他のエリアで使用されています。");
    EXPECT_TRUE(AreaNameResultText(9, "エリア名称の編集に失敗しました。").contains("エリア名称の編集に失敗しました。"));
}

// Positions count from 1 in the order of the catalogue, and 0 stands for no selection. With ids 7,
// 3, 9 in the catalogue, id 9 is at 3 and id 7 at 1, while id 0 and the absent id 5 both give 0.
TEST(AreaNameRules, ChosenNamesFoundAgainByIdAfterTheCatalogueChanged)
{
    AreaNameCatalogue catalogue;
    for (const int32_t id : {7, 3, 9}) {
        TKavAreaNameRow row;
        row.areaname_auto = id;
        // The expected positions hold only if all three rows went in, so a refused row ends the
        // test here.
        ASSERT_TRUE(catalogue.Add(row));
    }
    // Nothing chosen, moved entries, an id shown twice, a deleted id.
    EXPECT_EQ(AreaNamePositions(catalogue, {0, 9, 7, 9, 5}), std::vector<int>({0, 3, 1, 3, 0}));
    EXPECT_EQ(AreaNamePositions(AreaNameCatalogue(), {3}), std::vector<int>({0}));
}

// The limit is 20 bytes in the ANSI code page, tried from both sides: ten full-width characters
// make 20 bytes and pass, eleven make 22 and fail; 20 digits pass and 21 fail.
TEST(UserNameRules, ANewNameAsANewUsersName)
{
    const QString refused = "Kavユーザー名に \\ / : , ; * ? \" < > | を含める事はできません。";
    struct Case {
        const char* name;
        QString message;
    } cases[] = {
        {"", "Kavユーザー名を入力してください。"},
        {"tanaka", ""},
        {"ta/naka", refused},
        {"a;b", refused},
        {"a|b", refused},
        {"ＡＢ", ""},                    // full-width Latin letters are accepted
        {"山田太郎一二三四五六", ""},      // 20 bytes
        {"山田太郎一二三四五六七", "Kavユーザー名は全角１０文字（半角２０文字）以内で入力してください。"},
        {"12345678901234567890", ""},
        {"123456789012345678901", "Kavユーザー名は全角１０文字（半角２０文字）以内で入力してください。"},
        {"a\xF0\x9F\x99\x82", "新しいKavユーザー名にUnicode文字を使用することはできません。"},
    };
    for (const Case& c : cases) {
        // The caption given here appears only in the message about Unicode characters. The
        // messages for an empty name, a forbidden character and a name too long speak of
        // "Kavユーザー名" whatever the caption is.
        const UserNameCheck check = CheckNewUserNameText(QString::fromUtf8(c.name), "新しいKavユーザー名");
        EXPECT_EQ(check.ok, c.message.isEmpty()) << c.name;
        EXPECT_EQ(check.message, c.message) << c.name;
    }
}

// The first half checks which key states are offered for bulk deletion. An area makes no
// difference to kNone, but kEmpty is listed only while the user has no area, and none of the four
// pending states tried here is listed. The second half sorts and ticks a small list.
TEST(BulkDeleteList, ListedUsersAndSorting)
{
    std::array<int32_t, kAreaCount> none{};
    std::array<int32_t, kAreaCount> one{};
    // The id sits in the fifth slot and not in the first, so a rule that looked at the first slot
    // only would take this user for one without areas.
    one[4] = 7;
    namespace ks = key_state;
    struct Case {
        int keyStatus;
        bool area;
        bool listed;
    } cases[] = {
        {ks::kNone, true, true},
        {ks::kNone, false, true},
        {ks::kIssued, false, true},
        {ks::kEmpty, false, true},
        {ks::kEmpty, true, false},
        {ks::kPending, false, false},
        {ks::kPendingUpdate, false, false},
        {ks::kPendingOnEmpty, false, false},
        {ks::kPendingInvalidate, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsBulkDeletable(c.keyStatus, c.area ? one : none), c.listed) << c.keyStatus << c.area;
    }

    TDeleteDataList list(4);
    const char* names[] = {"b", "a", "d", "c"};
    const char* serials[] = {"2", "", "1", "2"};
    for (size_t i = 0; i < list.size(); ++i) {
        // The pairs are b/2, a/empty, d/1 and c/2. Two equal serials and an empty one are needed
        // for the sort by serial further down.
        list[i].userName = names[i];
        list[i].serialNo = serials[i];
    }
    const auto order = [&list] {
        QString text;
        for (const TDeleteDataItem& item : list) {
            text += item.userName;
        }
        return text;
    };
    // One state serves all three clicks. It remembers the direction of each column, so a new state
    // per click would give the descending order every time.
    DeleteSortState state;
    SortDeleteList(list, state, 0);  // the first click reverses
    EXPECT_EQ(order(), "dcba");
    SortDeleteList(list, state, 0);
    EXPECT_EQ(order(), "abcd");
    // Worked through: serial 2 comes first with b and c, then serial 1 with d, and the empty
    // serial of a last. The name column was left ascending by the second click, which puts b
    // before c.
    SortDeleteList(list, state, 1);  // serials reversed; equal serials by name ascending
    EXPECT_EQ(order(), "bcda");

    // New items start ticked, so there is nothing left to select and only deselecting is offered.
    // Once one of the four is unticked, both are possible.
    EXPECT_FALSE(CheckAllStatesOf(list).selectAll);
    EXPECT_TRUE(CheckAllStatesOf(list).deselectAll);
    list[1].checked = false;
    EXPECT_TRUE(CheckAllStatesOf(list).selectAll);
    EXPECT_TRUE(CheckAllStatesOf(list).deselectAll);
}

// Two limits apply to the fixed groups: 20 bytes for one group and 256 for the whole text.
// "12345678901234567890,x" is 22 bytes long and passes, because its groups are measured one by
// one. The text of 257 letters breaks both limits and must report the one for the whole text.
TEST(SettingsRules, FixedGroupsAndFieldsInTheirBytes)
{
    const QString tooLong = "ログオンエリア固定化グループに入力されたグループの桁数が上限を超えています。";
    struct Case {
        QString group;
        QString message;
    } cases[] = {
        {"", ""},
        {"g1,g2", ""},
        {"g1 g2", ""},  // a blank separates two groups
        {"\"sales dept\"", ""},
        {"a;b", "グループに“;”を設定することはできません。"},
        {"123456789012345678901", tooLong},
        {"12345678901234567890,x", ""},
        {"営業部第一課営業部第一課", tooLong},  // 12 full-width characters: 24 bytes
        {QString(257, u'g'), "ログオンエリアのグループは半角256文字（全角128文字）以内で入力してください。"},
        {"g\xF0\x9F\x99\x82", "ログオンエリアのグループにUnicode文字を使用することはできません。"},
    };
    for (const Case& c : cases) {
        const SettingsCheck check = ValidateSettings(c.group);
        EXPECT_EQ(check.message, c.message) << c.group.toStdString();
        // Page and focus tell the dialog which tab to open and which field to go to, so they
        // matter only for a refusal.
        if (!check.ok) {
            EXPECT_EQ(check.page, "TabExtArea");
            EXPECT_EQ(check.focus, "Ed_Logon_FixedGroup");
        }
    }

    SettingsValues values;
    EXPECT_TRUE(CheckSettingsValues(values).ok);
    // The folder is measured in the ANSI code page, where this character takes two bytes: 129 * 2
    // = 258, over the limit of 256.
    values.backupFolder = QString(129, QChar(0x6587));  // 258 bytes
    SettingsCheck check = CheckSettingsValues(values);
    EXPECT_EQ(check.message, "バックアップ先フォルダは半角256文字（全角128文字）以内で入力してください。");
    EXPECT_EQ(check.page, "TabBackup");
    EXPECT_EQ(check.focus, "Ed_DBBackUpFolder");
    // The folder is made valid again first; otherwise its message would still come back instead of
    // the one for the user name.
    values.backupFolder = QString(128, QChar(0x6587));  // 256 bytes fit
    // The user name is measured in UTF-8 and not in the ANSI code page. Seven hiragana take 7 * 3
    // = 21 bytes there, one more than allowed, although they would be only 14 bytes in the ANSI
    // code page.
    values.backupUser = QString(7, QChar(0x3042));      // 21 bytes of UTF-8
    check = CheckSettingsValues(values);
    EXPECT_EQ(check.message, "接続用ユーザー名は20バイト（UTF-8）以内で入力してください。");
    EXPECT_EQ(check.focus, "Ed_DBBackUpUser");
    values.backupUser = "admin";
    values.excludeExtArea = "a\xF0\x9F\x99\x82";
    EXPECT_EQ(CheckSettingsValues(values).focus, "Ed_ExcludeExtArea");
}

// The steps share one settings block and build on each other: store both credentials, store again
// without edits, read them back, then blank one half at a time. The bytes saved after the first
// store are used to compare with and to put the blanked half back.
TEST(SettingsRules, CredentialsAreKeptUnlessEditedAndReadAsAPair)
{
    TKavSettings settings{};
    SettingsValues values;
    values.backupUser = "backup-user";
    values.backupPassword = "p@ss word";
    // The edited flags decide whether a text is written at all. Without them the store below would
    // leave both blocks as they were.
    values.backupUserEdited = true;
    values.backupPasswordEdited = true;
    QStringList messages;
    StoreSettingsValues(values, settings, messages);
    // The remaining checks compare against the bytes of this first store, so there is no point in
    // going on if it reported anything.
    ASSERT_TRUE(messages.isEmpty());
    const QByteArray user = BlockBytes(settings.stored.backupUser);
    const QByteArray password = BlockBytes(settings.stored.backupPassword);
    EXPECT_FALSE(user.contains("backup-user"));  // enciphered, never the text

    // OK without touching the fields, even with the texts empty: the stored bytes stay.
    SettingsValues untouched;
    StoreSettingsValues(untouched, settings, messages);
    EXPECT_EQ(BlockBytes(settings.stored.backupUser), user);
    EXPECT_EQ(BlockBytes(settings.stored.backupPassword), password);

    const SettingsValues read = LoadSettingsValues(settings, {}, messages);
    EXPECT_EQ(read.backupUser, "backup-user");
    EXPECT_EQ(read.backupPassword, "p@ss word");

    // A password stored without a user is neither deciphered nor shown; a
    // user without a password neither.
    std::fill(std::begin(settings.stored.backupUser), std::end(settings.stored.backupUser), 0);
    EXPECT_TRUE(LoadSettingsValues(settings, {}, messages).backupPassword.isEmpty());
    // The user has to be back before the password is blanked, or the second half would test a
    // block with neither of them.
    std::copy(user.begin(), user.end(), std::begin(settings.stored.backupUser));
    std::fill(std::begin(settings.stored.backupPassword), std::end(settings.stored.backupPassword), 0);
    EXPECT_TRUE(LoadSettingsValues(settings, {}, messages).backupUser.isEmpty());
    std::copy(password.begin(), password.end(), std::begin(settings.stored.backupPassword));

    // A field edited to empty is cleared.
    SettingsValues cleared;
    // The flag is set while the text stays empty, which is what separates clearing a field from
    // leaving it alone as in the untouched values above.
    cleared.backupPasswordEdited = true;
    StoreSettingsValues(cleared, settings, messages);
    // All 129 bytes of the block must be zero, so no remainder of the earlier enciphered password
    // may stay behind the first byte.
    EXPECT_EQ(BlockBytes(settings.stored.backupPassword), QByteArray(129, '\0'));
    EXPECT_TRUE(messages.isEmpty());
}

// The settings are a block with fixed byte positions. The checks read raw offsets instead of
// member names, so a member that is moved or resized fails here even though everything still
// compiles.
TEST(SettingsRules, FlagsGoToTheirOffsets)
{
    TKavSettings settings{};
    SettingsValues values;
    values.emgNeedPcName = true;
    values.useSubcode = true;
    values.issueTogether[4] = true;
    values.pwForce = false;
    values.pwChangeNext = true;  // stored 0 while the forced change is off
    values.winPassAuto = true;
    values.fixedGroup = "g1,g2";
    values.remoteCopyFolder = "/srv/copy";
    QStringList messages;
    StoreSettingsValues(values, settings, messages);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&settings);
    const auto at = [bytes](int offset) { return bytes[offset]; };
    EXPECT_EQ(at(1804), 1);
    EXPECT_EQ(at(195), 1);
    // The entries of the areas lie four bytes apart from offset 15, so index 4 is at 15 + 16 = 31.
    EXPECT_EQ(at(15 + 4 * 4), 1);  // the logon area's issue-together flag
    EXPECT_EQ(at(51), 0);
    EXPECT_EQ(at(55), 0);
    EXPECT_EQ(at(456), 1);
    // The byte array is built up to the first zero byte, so the comparison also needs the stored
    // text to be terminated right after "g1,g2".
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes + 199)), "g1,g2");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes + 1397)), "/srv/copy");
    // Only the forced change is switched on here; pwChangeNext has been true all along. Offset 55
    // must go from 0 to 1 with it, which shows that the flag was held back and not lost.
    values.pwForce = true;
    StoreSettingsValues(values, settings, messages);
    EXPECT_EQ(at(51), 1);
    EXPECT_EQ(at(55), 1);
    // Only the comma separates here, so "a c" stays one entry, unlike the fixed groups above where
    // a blank separates too. The result comes back sorted.
    EXPECT_EQ(ExcludedExtList("b,a c"), QStringList({"a c", "b"}));
}

}  // namespace
}  // namespace kav
