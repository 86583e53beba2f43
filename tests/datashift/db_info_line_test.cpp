#include "datashift/db_info_line.h"

#include "tests/datashift/fake_catalog.h"
#include "tests/datashift/qstring_print.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QHash>

namespace kav::datashift {
namespace {

QString Quote(const QString& item)
{
    bool needs = item.contains(u',') || item.contains(u'|');
    for (const QChar c : item) needs = needs || c.unicode() <= 0x20;
    if (!needs)
        return item;
    QString inner = item;
    inner.replace(u'|', QStringLiteral("||"));
    return u'|' + inner + u'|';
}

// A valid line with a serial number, standard area 1, the logon area, a user
// area without a file and nothing else; tests change single items.
QStringList BaseItems()
{
    QStringList items(kDbInfoItemCount);
    items[0] = "0123456789abcdef";
    items[1] = "yamada";
    items[2] = "AREA1";
    items[3] = "SC1";
    items[4] = "OP1";
    items[5] = "20301231";
    items[6] = "101010101";
    items[22] = "issuerpw";
    items[27] = "yamada";
    items[28] = "山田 太郎";
    items[29] = "comment";
    items[30] = "taro";
    items[31] = "20301231";
    items[32] = "12";
    items[33] = "DOMAIN";
    items[34] = "group;11019";
    items[35] = "1";
    items[36] = "0";
    items[37] = "1";
    items[38] = "1";
    return items;
}

QString Line(const QStringList& items)
{
    QStringList quoted;
    for (const auto& item : items) quoted.push_back(Quote(item));
    return quoted.join(u',');
}

struct Fixture {
    NameSet users;
    NameSet serials;
    FakeCatalog catalog;
    bool format50 = true;

    bool Parse(const QString& line, DbInfoUser& user, QString& message)
    {
        DbInfoContext context{users, serials, catalog, format50};
        return ParseDbInfoLine(line, context, user, message);
    }
    QString Refusal(const QStringList& items)
    {
        DbInfoUser user;
        QString message;
        return Parse(Line(items), user, message) ? QString() : message;
    }
};

TEST(DbInfoLine, ValidLineFillsTheUser)
{
    Fixture f;
    DbInfoUser user;
    QString message;
    ASSERT_TRUE(f.Parse(Line(BaseItems()), user, message)) << message.toStdString();
    EXPECT_EQ(user.serial, "0123456789ABCDEF");  // stored in upper case
    EXPECT_EQ(user.userName, "yamada");
    EXPECT_TRUE(user.std[0].used);
    EXPECT_EQ(user.std[0].areaNameId, 1);
    EXPECT_EQ(user.std[0].sharedKeys, "101010101");
    EXPECT_FALSE(user.std[1].used);
    EXPECT_TRUE(user.logon.used);
    EXPECT_EQ(user.logon.fullName, "山田 太郎");
    EXPECT_EQ(user.logon.group, "group;11019");
    EXPECT_EQ(user.logon.flags, 5);
    EXPECT_TRUE(user.userArea.used);
    EXPECT_TRUE(user.userArea.path.isEmpty());
    EXPECT_FALSE(user.ext[0].used);
}

struct ItemCase {
    std::vector<std::pair<int, QString>> changes;
    const char* message;  // empty: accepted
};

TEST(DbInfoLine, ItemChecksInTheirOrderWithTheirMessages)
{
    const QString fw10 = QString(10, QChar(u'山'));
    const ItemCase cases[] = {
        // serial number
        {{{0, "0123456789ABCDE"}}, "シリアル番号の桁数が不正です"},
        {{{0, "0123456789ABCDEF0"}}, "シリアル番号の桁数が不正です"},
        {{{0, "0123456789ABCDEG"}}, "シリアル番号の桁数が不正です"},
        {{{0, "０１２３４５６７"}}, "シリアル番号の桁数が不正です"},  // 16 bytes, not hexadecimal
        {{{0, "0123456789ABCDE😀"}}, "シリアル番号にUnicode文字が含まれているため登録できません。"},
        {{{0, ""}}, ""},
        // user name
        {{{1, ""}}, "Kavユーザー名が入力されていないか桁数の上限を超えています"},
        {{{1, fw10}}, ""},
        {{{1, fw10 + "a"}}, "Kavユーザー名が入力されていないか桁数の上限を超えています"},
        {{{1, QString(21, u'a')}}, "Kavユーザー名が入力されていないか桁数の上限を超えています"},
        {{{1, "a😀"}}, "Kavユーザー名にUnicode文字が含まれているため登録できません。"},
        {{{1, "a;b"}}, "Kavユーザー名に \\ / : , ; * ? \" < > | を含める事はできません。"},
        {{{1, "a|b"}}, "Kavユーザー名に \\ / : , ; * ? \" < > | を含める事はできません。"},
        // standard areas
        {{{2, QString(17, u'A')}}, "標準エリア1 エリア名称の桁数が上限を超えています"},
        {{{2, QString(8, u'山')}}, ""},
        {{{2, "AREA😀"}}, "標準エリアのエリア名称にUnicode文字が含まれているため登録できません。"},
        {{{3, "ＳＣ"}}, "標準エリア1 サブコードに使用できない文字が含まれています"},
        {{{3, "123456789"}}, "標準エリア1 サブコードが入力されていないか桁数が不正です"},
        {{{4, ""}}, "標準エリア1 オペレータＩＤが入力されていないか桁数が不正です"},
        {{{4, "123456789"}}, "標準エリア1 オペレータＩＤが入力されていないか桁数が不正です"},
        {{{4, "ＯＰ"}}, "標準エリア1 オペレータＩＤに使用できない文字が含まれています"},
        {{{5, "20300231"}}, "標準エリア1 有効期限が入力されていないか不正な値です"},
        {{{5, "2030123"}}, "標準エリア1 有効期限が入力されていないか不正な値です"},
        {{{6, "10101010"}}, "標準エリア1 共有キーが入力されていないか桁数が不正です"},
        {{{6, "10101010a"}}, "標準エリア1 共有キーの値が不正です"},
        {{{7, "area1"}, {9, "OP"}, {10, "20301231"}, {11, "000000000"}, {8, "SC1"}},
         "標準エリア2 すでに同じエリア名称が設定されています"},
        {{{2, ""}, {7, "AREA2"}, {9, "OP"}, {10, "20301231"}, {11, "000000000"}}, ""},
        {{{7, "AREA2"}, {9, "OP"}, {10, "20301231"}, {11, "000000000"}}, ""},  // area 2 without subcode
        {{{7, "AREA2"}, {8, "SC1"}, {9, "OP"}, {10, "20301231"}, {11, "000000000"}},
         "サブコード「SC1」は他のエリアで既に使用されています。"},
        // logon area
        {{{27, QString(21, u'u')}}, "ログオンエリア ユーザー名の桁数が上限を超えています"},
        {{{28, QString(25, u'山')}}, "ログオンエリア フルネームの桁数が上限を超えています"},
        {{{29, QString(49, u'c')}}, "ログオンエリア コメントの桁数が上限を超えています"},
        {{{30, QString(17, u'a')}}, "ログオンエリア 別名の桁数が上限を超えています"},
        {{{30, "ta:ro"}}, "別名に \\ / : , ; * ? \" < > | を含める事はできません。"},
        {{{31, ""}}, "ログオンエリア 有効期限が入力されていないか不正な値です"},
        {{{32, "１"}}, "ログオンエリア ＰＷ拡張コードに使用できない文字が含まれています"},
        {{{32, "12345"}}, "ログオンエリア ＰＷ拡張コードの桁数が上限を超えています"},
        {{{33, QString(16, u'd')}}, "ログオンエリア ドメインの桁数が上限を超えています"},
        {{{34, "g;110A1"}}, "ログオンエリア 拡張機能の値が不正です"},
        {{{34, "g;11012"}}, "ログオンエリア 拡張機能の値が不正です"},
        {{{34, QString(20, u'g') + ";10101"}}, ""},
        {{{34, QString(21, u'g') + ";10101"}}, "ログオンエリア グループと拡張機能の桁数が上限を超えています"},
        {{{34, QString(32, u'g')}}, ""},
        {{{34, QString(33, u'g')}}, "ログオンエリア グループと拡張機能の桁数が上限を超えています"},
        {{{35, ""}}, "ログオンエリア フラグが入力されていないか不正な値です"},
        {{{37, "2"}}, "ログオンエリア フラグが入力されていないか不正な値です"},
        {{{27, ""}, {31, ""}, {35, "x"}}, ""},  // logon area not used: its items are ignored
        // user and extension areas
        {{{38, QString(259, u'p')}}, ""},
        {{{38, QString(260, u'p')}}, "ユーザーエリア ファイル名の桁数が上限を超えています"},
        {{{38, "/no/such/file.dat"}}, ""},
        {{{40, QString(261, u'p')}}, "拡張エリア2 ファイル名の桁数が上限を超えています"},
        {{{41, "/no/such/ext.dat"}}, ""},
    };
    for (const auto& c : cases) {
        Fixture f;
        QStringList items = BaseItems();
        for (const auto& [index, value] : c.changes) items[index] = value;
        // The subcode clash needs a name registered before the line.
        QString unused;
        if (QString::fromUtf8(c.message).startsWith(u"サブコード")) {
            ASSERT_TRUE(f.catalog.Add("OTHER", "SC1", unused));
        }
        EXPECT_EQ(f.Refusal(items), QString::fromUtf8(c.message)) << Line(items).toStdString();
    }
}

TEST(DbInfoLine, ItemCountAndSplitting)
{
    Fixture f;
    QStringList items = BaseItems();
    EXPECT_EQ(f.Refusal(items.mid(0, 41)), "項目数が正しくありません");
    EXPECT_EQ(f.Refusal(items + QStringList{"x"}), "項目数が正しくありません");
    DbInfoUser user;
    QString message;
    EXPECT_FALSE(f.Parse("", user, message));
    EXPECT_EQ(message, "項目数が正しくありません");
    // An unquoted blank splits an item in two.
    QString line = Line(items);
    line.replace("|山田 太郎|", "山田 太郎");
    EXPECT_FALSE(f.Parse(line, user, message));
    EXPECT_EQ(message, "項目数が正しくありません");
}

TEST(DbInfoLine, DuplicatesOfTheDatabaseAndOfEarlierLines)
{
    Fixture f;
    f.users.Add(u"YAMADA");
    EXPECT_EQ(f.Refusal(BaseItems()), "すでに同じKavユーザー名が登録されています。");
    f.users.Clear();
    f.serials.Add(u"0123456789ABCDEF");
    EXPECT_EQ(f.Refusal(BaseItems()), "すでに同じシリアル番号が登録されています");
    // Full-width letters are not folded.
    f.serials.Clear();
    f.users.Add(u"ＹＡＭＡＤＡ");
    QStringList items = BaseItems();
    items[1] = "ｙａｍａｄａ";
    EXPECT_EQ(f.Refusal(items), "");
}

TEST(DbInfoLine, AreaNamesAreAddedOnceAndBoundedByTheCatalogue)
{
    Fixture f;
    EXPECT_EQ(f.Refusal(BaseItems()), "");
    QStringList items = BaseItems();
    items[1] = "suzuki";
    items[0] = "";
    EXPECT_EQ(f.Refusal(items), "");
    EXPECT_EQ(f.catalog.adds, 1);
    items[3] = "SC2";
    EXPECT_EQ(f.Refusal(items), "標準エリア1 登録されているサブコードと一致しません");
    items[3] = "";
    EXPECT_EQ(f.Refusal(items), "標準エリア1 登録されているサブコードと一致しません");

    Fixture full;
    full.catalog.Pretend(kMaxAreaNameCount);
    EXPECT_EQ(full.Refusal(BaseItems()), "エリア名称をこれ以上追加できません。");
}

TEST(DbInfoLine, LogonWidthLimitFollowsTheFormat)
{
    Fixture f;
    f.format50 = false;
    QStringList items = BaseItems();
    items[34] = QString(26, u'g') + ";10101";  // 1 + 26 + 5 = 32
    EXPECT_EQ(f.Refusal(items), "");
    items[34] = QString(27, u'g') + ";10101";
    EXPECT_EQ(f.Refusal(items), "ログオンエリア グループと拡張機能の桁数が上限を超えています");
}

TEST(DbInfoLine, ExtensionAreaFiles)
{
    test::TempWorld world;
    QByteArray named(1329, '\0');
    named.replace(0, 6, " EXT1 ");
    ASSERT_TRUE(test::WriteAll(world.File("named.dat"), named));
    ASSERT_TRUE(test::WriteAll(world.File("short.dat"), QByteArray(1000, 'x')));
    QByteArray broken(1329, '\0');
    broken[0] = char(0x81);  // a lead byte cut off by the end of the name
    broken[15] = char(0x81);
    ASSERT_TRUE(test::WriteAll(world.File("broken.dat"), broken));
    QDir(world.Path()).mkdir("folder.dat");

    DbInfoFileArea area;
    QString message;
    ASSERT_TRUE(CheckExtAreaFile(1, world.File("named.dat"), area, message));
    EXPECT_EQ(area.areaName, "EXT1");
    ASSERT_TRUE(CheckExtAreaFile(1, world.File("short.dat"), area, message));
    EXPECT_TRUE(area.used);
    EXPECT_TRUE(area.areaName.isEmpty());
    EXPECT_FALSE(CheckExtAreaFile(3, world.File("broken.dat"), area, message));
    EXPECT_EQ(message, "拡張エリア3 拡張エリアのエリア名称にUnicode文字が含まれているため登録できません。");
    EXPECT_FALSE(CheckExtAreaFile(2, world.File("folder.dat"), area, message));
    EXPECT_EQ(message, "拡張エリア2 ファイルの読み込みに失敗しました。");
}

}  // namespace
}  // namespace kav::datashift
