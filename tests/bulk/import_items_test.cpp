// The checks of the import and merge lines, their messages in order, and the
// rows a line that passes fills.
#include "bulk/import_lines.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/csv_line.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_user_records.h"
#include "tests/bulk/csv_db_fixture.h"
#include "tests/support/packed_field.h"

#include <QDir>

namespace kav {
namespace {

class ImportItemsTest : public test::CsvDbTest {
protected:
    ImportContext Context(int16_t code)
    {
        CommandCode = code;
        ImportContext context = MakeImportContext(code, m_world.File("in/users.csv"));
        context.today = m_today;
        return context;
    }
    QString Refusal(int16_t code, const QString& line)
    {
        ImportContext context = Context(code);
        QString message;
        const bool ok = code == 208 ? ParseMergeLine(context, line, message) : ParseImportLine(context, line, message);
        return ok ? QStringLiteral("(accepted)") : message;
    }
    QString ImportRefusal(const QMap<int, QString>& changes)
    {
        return Refusal(206, JoinCsvItems(ImportItems(changes)));
    }
};

TEST_F(ImportItemsTest, EachRuleRefusesWithItsMessageInTheLineOrder)
{
    const QString refused = QStringLiteral("Kavユーザー名に \\ / : , ; * ? \" < > | を含める事はできません。");
    const struct {
        QMap<int, QString> changes;
        QString message;
    } cases[] = {
        {{{0, ""}}, "Kavユーザー名が入力されていないか桁数の上限を超えています。"},
        {{{0, "あいうえおかきくけこa"}}, "Kavユーザー名が入力されていないか桁数の上限を超えています。"},
        {{{0, "한국"}}, "Kavユーザー名にUnicode文字を使用することはできません。"},
        {{{0, "a:b"}}, refused},
        {{{1, "ABCDEFGHIJKLMNOPQ"}}, "標準エリア1 エリア名称の桁数が上限を超えています。"},
        {{{2, "ＳＣ"}}, "標準エリア1 サブコードに使用できない文字が含まれています。"},
        {{{2, "123456789"}}, "標準エリア1 サブコードが設定されていないか桁数が不正です。"},
        {{{7, "area1"}, {8, "SC1"}, {9, "OP"}, {10, "20991231"}, {11, "000000001"}, {12, "1"}},
         "標準エリア2 既に同じエリア名称が設定されています。"},
        {{{3, ""}}, "標準エリア1 オペレータＩＤが入力されていないか桁数が不正です。"},
        {{{3, "123456789"}}, "標準エリア1 オペレータＩＤが入力されていないか桁数が不正です。"},
        {{{3, "ＯＰ"}}, "標準エリア1 オペレータＩＤに使用できない文字が含まれています。"},
        {{{4, "20260229"}}, "標準エリア1 有効期限が入力されていないか不正な値です。"},
        {{{4, "20260228"}}, "標準エリア1 有効期限が入力されていないか不正な値です。"},  // yesterday
        {{{5, "10000000"}}, "標準エリア1 共有キーが入力されていないか桁数が不正です。"},
        {{{5, "10000000x"}}, "標準エリア1 共有キーの値が不正です。"},
        {{{6, "2"}}, "標準エリア1 個人キー生成の有無が入力されていないか不正な値です。"},
        {{{5, "000000000"}, {6, "0"}}, "標準エリア1 一つ以上のキーを選択してください。"},
        {{{25, "abcdefghijklmnopqrstu"}}, "ログオンエリア ユーザー名の桁数が上限を超えています。"},
        {{{28, "a*b"}}, "別名に \\ / : , ; * ? \" < > | を含める事はできません。"},
        {{{29, "20260228"}}, "ログオンエリア 有効期限が入力されていないか不正な値です。"},
        {{{30, "ＡＢ"}}, "ログオンエリア ＰＷ拡張コードに使用できない文字が含まれています。"},
        {{{30, "12345"}}, "ログオンエリア ＰＷ拡張コードの桁数が上限を超えています。"},
        {{{31, "abcdefghijklmnop"}}, "ログオンエリア ドメインの桁数が上限を超えています。"},
        {{{32, "a;b"}}, "ログオンエリア グループに“;”を設定することはできません。"},
        {{{33, "000"}}, "拡張機能の先頭に“;”（セミコロン）を入力してください。"},
        {{{33, ";0;1"}},
         "ログオンエリア 拡張機能はファイルからインポートする場合の先頭1文字を除いて“;”を設定することはできません。"},
        {{{33, ";200"}}, "ログオンエリア 拡張機能の値が不正です。"},
        {{{33, ";000A8"}}, "ログオンエリア 拡張機能の値が不正です。"},
        {{{34, "2"}}, "ログオンエリア “認証キーが抜かれた時にPC操作をロックする”設定が入力されていないか不正な値です。"},
        {{{36, ""}}, "ログオンエリア “リムーバブルメディア等の利用を許可する”設定が入力されていないか不正な値です。"},
        {{{37, "2"}}, "ログオンエリア Windowsパスワードの生成方法が入力されていないか不正な値です。"},
        {{{37, "0"}}, "Windowsパスワードを自動生成する設定でパスワードの値を指定することはできません。"},
        {{{38, ""}}, "ログオンエリア Windowsパスワードが設定されていません。"},
        {{{38, "ｐａｓｓ"}}, "ログオンエリア Windowsパスワードに使用できない文字が含まれています。"},
        {{{38, "123456789012345"}}, "ログオンエリア Windowsパスワードの桁数が上限を超えています。"},
        {{{39, "3"}}, "ログオンエリア 認証キーパスワード強制変更設定が入力されていないか不正な値です。"},
        {{{32, "groupgroupgroupgroupgroupgroup"}}, "ログオンエリア グループと拡張機能の桁数が上限を超えています。"},
        {{{40, "missing.dat"}}, "ユーザーエリア ファイルが見つかりません。"},
        {{{40, QString(261, u'a')}}, "ユーザーエリア ファイル名の桁数が上限を超えています。"},
        {{{42, "missing.bin"}}, "拡張エリア2 ファイルが見つかりません。"},
        {{{43, QString(261, u'a')}}, "拡張エリア3 ファイル名の桁数が上限を超えています。"},
        {{{44, "2"}}, "指紋センサー認証の使用フラグに無効な値が設定されています。"},
        {{{45, QString(65, u'あ')}}, "備考の桁数が上限を超えています。"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImportRefusal(c.changes), c.message) << c.changes.first().toStdString();
    }
    EXPECT_EQ(ImportRefusal({}), "(accepted)");
}

TEST_F(ImportItemsTest, LayoutAndValuesThatPass)
{
    // A blank inside an unquoted item splits it: the count is wrong.
    QString line = JoinCsvItems(ImportItems());
    line.replace(QStringLiteral("|Taro Yamada|"), QStringLiteral("Taro Yamada"));
    EXPECT_EQ(Refusal(206, line), "項目数が正しくありません。");
    EXPECT_EQ(Refusal(208, JoinCsvItems(ImportItems())), "項目数が正しくありません。");
    // An empty logon user name leaves the other logon items unread.
    EXPECT_EQ(ImportRefusal({{25, ""}, {29, "x"}, {34, "9"}, {38, "ｘ"}}), "(accepted)");
    EXPECT_EQ(gUserRow.areas[kAreaLogon].update, 0);
    // Past expiry dates are merged; the automatic Windows password is empty.
    EXPECT_EQ(Refusal(208, JoinCsvItems(MergeItems("0123456789ABCDEF", {{4, "20000101"}, {29, "20000101"}}))),
              "(accepted)");
    EXPECT_EQ(ImportRefusal({{37, "0"}, {38, ""}}), "(accepted)");
    EXPECT_EQ(ImportRefusal({{4, "20260301"}}), "(accepted)");  // today
}

TEST_F(ImportItemsTest, AcceptedLineFillsTheRowsForTheWrite)
{
    ImportContext context = Context(206);
    QString message;
    ASSERT_TRUE(ParseImportLine(context, JoinCsvItems(ImportItems({{39, "2"}})), message)) << message.toStdString();
    EXPECT_EQ(AnsiField(gUserRow.kav_username), "yamada");
    EXPECT_EQ(gUserRow.key_status, key_state::kNone);
    EXPECT_EQ(gUserIssueStatus, issue_state::kNone);
    EXPECT_EQ(gUserRow.areas[0].update, 1);
    EXPECT_EQ(gUserRow.areas[0].status, 1);
    EXPECT_EQ(gUserRow.areas[1].update, 0);
    EXPECT_EQ(gAreaTaskCodes[0], 301);
    EXPECT_EQ(gAreaTaskCodes[1], 300);
    EXPECT_EQ(AnsiField(gStdAreaNameRows[0].areaname), "AREA1");
    EXPECT_EQ(AnsiField(gLogonRow.group), "staff;000A9");
    EXPECT_EQ(gLogonRow.function, 1 | 4);
    EXPECT_EQ(AnsiField(gLogonRow.logon_data.windowsPassword), "Secret#1");
    EXPECT_EQ(gLogonRow.logon_data.windowsPasswordAuto, 0);
    EXPECT_EQ(test::ByValue(gLogonRow.logon_data.ownerPwForce), 2);
    EXPECT_EQ(WideField(gUserRow.user_data.remark), "remark, with comma");
    // The new area name is registered with its subcode and found by the next line.
    int32_t id = 0;
    QString subcode;
    int index = 0;
    FindAreaName(QStringLiteral("area1"), id, subcode, index);
    EXPECT_GT(index, 0);
    EXPECT_EQ(subcode, "SC1");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM areaname_tbl WHERE areaname='AREA1' AND subcode='SC1'"), 1);
}

TEST_F(ImportItemsTest, AreaNamesAndSubcodesAgainstTheCatalogue)
{
    ImportContext context = Context(206);
    QString message;
    ASSERT_TRUE(ParseImportLine(context, JoinCsvItems(ImportItems()), message));
    EXPECT_FALSE(ParseImportLine(context, JoinCsvItems(ImportItems({{0, "b"}, {2, "OTHER"}})), message));
    EXPECT_EQ(message, "標準エリア1 登録されているサブコードと一致しません。");
    EXPECT_FALSE(ParseImportLine(context, JoinCsvItems(ImportItems({{0, "b"}, {2, ""}})), message));
    EXPECT_EQ(message, "標準エリア1 登録されているサブコードと一致しません。");
    // A new name may not take a subcode another name holds (compared without case).
    EXPECT_FALSE(ParseImportLine(context, JoinCsvItems(ImportItems({{0, "b"}, {1, "AREA2"}, {2, "sc1"}})), message));
    EXPECT_EQ(message, "サブコード「sc1」は他のエリアで既に使用されています。");
    EXPECT_TRUE(ParseImportLine(context, JoinCsvItems(ImportItems({{0, "b"}, {1, "Area1"}})), message)) << message.toStdString();
}

TEST_F(ImportItemsTest, NamesAndSerialsOfTheDatabaseAndOfEarlierLines)
{
    ImportContext context = Context(208);
    context.userNames.Add(QStringLiteral("Registered"));
    context.serials.Add(QStringLiteral("AAAABBBBCCCCDDDD"));
    QString message;
    EXPECT_FALSE(ParseMergeLine(context, JoinCsvItems(MergeItems("0000000000000001", {{0, "REGISTERED"}})), message));
    EXPECT_EQ(message, "既に同じKavユーザー名が登録されています。");
    EXPECT_FALSE(ParseMergeLine(context, JoinCsvItems(MergeItems("aaaabbbbccccdddd")), message));
    EXPECT_EQ(message, "既に同じシリアル番号が登録されています。");
    EXPECT_FALSE(ParseMergeLine(context, JoinCsvItems(MergeItems("000000000000001")), message));
    EXPECT_EQ(message, "シリアル番号の桁数が不正です。");
    EXPECT_FALSE(ParseMergeLine(context, JoinCsvItems(MergeItems("")), message));
    EXPECT_EQ(message, "シリアル番号の桁数が不正です。");

    ASSERT_TRUE(ParseMergeLine(context, JoinCsvItems(MergeItems("0000000000000001", {{44, "1"}})), message));
    EXPECT_EQ(gUserRow.key_status, key_state::kIssued);
    EXPECT_EQ(gUserIssueStatus, issue_state::kIssued);
    EXPECT_EQ(gUserRow.areas[0].status, 4);
    EXPECT_EQ(gUserRow.user_data.cardKind, 2);
    EXPECT_EQ(AnsiField(gUserRow.user_data.serialno), "0000000000000001");
    AcceptImportUser(context);
    EXPECT_FALSE(ParseMergeLine(context, JoinCsvItems(MergeItems("0000000000000002", {{0, "YAMADA"}})), message));
    EXPECT_EQ(message, "既に同じKavユーザー名が登録されています。");

    // A merged user without any area has no card data.
    QMap<int, QString> none{{1, ""}, {25, ""}};
    ASSERT_TRUE(ParseMergeLine(context, JoinCsvItems(MergeItems("0000000000000003", none).replaceInStrings("yamada", "x")),
                               message))
        << message.toStdString();
    EXPECT_EQ(gUserIssueStatus, issue_state::kNone);
    EXPECT_EQ(gUserRow.key_status, key_state::kNone);
}

TEST_F(ImportItemsTest, RelativeFilePathsResolveAgainstTheCsvFolder)
{
    ASSERT_TRUE(QDir().mkpath(m_world.File("in/files")));
    ASSERT_TRUE(test::WriteAll(m_world.File("in/files/account.dat"), "account"));
    QByteArray ext(1329, '\0');
    ext.replace(0, 6, "EXTNAM");
    ASSERT_TRUE(test::WriteAll(m_world.File("in/files/ext.bin"), ext));
    ImportContext context = Context(206);
    QString message;
    ASSERT_TRUE(ParseImportLine(context, JoinCsvItems(ImportItems({{40, "files/account.dat"}, {41, "files/../files/ext.bin"}})),
                                message))
        << message.toStdString();
    EXPECT_EQ(WideField(gUAreaRow.uarea_data.accountFile), m_world.File("in/files/account.dat"));
    EXPECT_EQ(WideField(gExtRows[0].filename), m_world.File("in/files/ext.bin"));
    EXPECT_EQ(AnsiField(gExtRows[0].areaname), "EXTNAM");
    // "1": a user area without account file.
    ASSERT_TRUE(ParseImportLine(context, JoinCsvItems(ImportItems({{40, "1"}})), message));
    EXPECT_EQ(gUserRow.areas[kAreaUArea].update, 1);
    EXPECT_EQ(WideField(gUAreaRow.uarea_data.accountFile), "");
    EXPECT_EQ(ResolveImportPath("/base", "/abs/x"), "/abs/x");
}

}  // namespace
}  // namespace kav
