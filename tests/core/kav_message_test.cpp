#include "core/result/kav_message.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

QString Line(const char* family, const char* code, const char* location)
{
    return QString::fromUtf8("\r\n\r\nエラー番号 [ %1 : %2 : %3 ]").arg(family, code, location);
}

struct ResultCase {
    TKavResult result;
    const char* text;  // message without the error-number line
    const char* family;
    const char* code;
    const char* location;
};

class ErrorMessageTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(ErrorMessageTest, GivesTheMessageAndTheErrorNumberLine)
{
    const ResultCase& c = GetParam();
    QString message = "earlier";
    GetErrorMessage(c.result, message);
    EXPECT_EQ(message, QString::fromUtf8(c.text) + Line(c.family, c.code, c.location));
}

INSTANTIATE_TEST_SUITE_P(
    Families, ErrorMessageTest,
    ::testing::Values(
        // QDV: the last two digits of the four-digit code, read as decimal.
        ResultCase{{kKindQdv, 0x0014, 0x03000001}, "該当するB管理者IDがありません。", "KV", "14", "3000001"},
        ResultCase{{kKindQdv, 0x0001, 0x0002}, "A鍵がありません。", "KV", "01", "0002"},
        ResultCase{{kKindQdv, 0x0098, 0x0002}, "マスターキーが未設定です。", "KV", "98", "0002"},
        ResultCase{{kKindQdv, 0x0077, 0}, "販売店へご連絡ください。", "KV", "77", "0000"},
        ResultCase{{kKindQdv, 0x00FF, 0}, "販売店へご連絡ください。", "KV", "ff", "0000"},
        // Card: statuses mapped before the lookup; the code text is the mapped one.
        ResultCase{{kKindCard, 0x63C5, 0x0A021007},
                   "パスワードが正しくありません。\r\n\r\n(残回数＝4回)",
                   "IC",
                   "63c5",
                   "a021007"},
        ResultCase{{kKindCard, 0x63C3, 1}, "パスワードが正しくありません。\r\n\r\n(残回数＝2回)", "IC", "63c3", "0001"},
        ResultCase{
            {kKindCard, 0x63CF, 1}, "パスワードが正しくありません。\r\n\r\n(残回数＝14回)", "IC", "63cf", "0001"},
        ResultCase{{kKindCard, 0x63C2, 1},
                   "パスワードが正しくありません。あと一回で指紋機能がロックされます。",
                   "IC",
                   "63c2",
                   "0001"},
        ResultCase{{kKindCard, 0x63C1, 1}, "パスワードエラーにより認証キーがロックされました。", "IC", "63c1", "0001"},
        ResultCase{{kKindCard, 0x2015, 1}, "認証キー抜き差しエラーです。", "IC", "9910", "0001"},
        ResultCase{{kKindCard, 0x1400, 1}, "リーダー・ライターが存在しません。", "IC", "9930", "0001"},
        ResultCase{{kKindCard, 0x1402, 1}, "認証キーがオープンされていません。", "IC", "1010", "0001"},
        ResultCase{{kKindCard, 0x2020, 1}, "その他の認証キーエラー(現在未使用)です。", "IC", "9999", "0001"},
        ResultCase{{kKindCard, 0x21FB, 1}, "認証キーが存在しません。", "IC", "9920", "0001"},
        ResultCase{{kKindCard, 0x6982, 1}, "暗号化キーの変更権がありません。", "IC", "3000", "0001"},
        ResultCase{{kKindCard, 0x6984, 1}, "パスワードカウントエラーです。", "IC", "2099", "0001"},
        ResultCase{{kKindCard, 0x5515, 1}, "平文ファイルへのアクセスが拒否されました。", "IC", "5515", "0001"},
        ResultCase{{kKindCard, 0x6A82, 1}, "エラーです。", "IC", "6a82", "0001"},
        // Own checks: hexadecimal digits that read as the decimal code.
        ResultCase{{kKindCheck, 0x8051, 0x0A011001}, "発行者パスワードの長さが不正です。", "CH", "8051", "a011001"},
        ResultCase{{kKindCheck, 0x0002, 0x0300}, "QDVのB管理者IDが\"ZURIV\"ではありません。", "CH", "0002", "0300"},
        ResultCase{{kKindCheck, 0x2002, 0x0300},
                   "ログオンエリアのバージョンが一致しないため読み込めません。",
                   "CH",
                   "2002",
                   "0300"},
        ResultCase{{kKindCheck, 0x9999, 0}, "エラーです。", "CH", "9999", "0000"},
        ResultCase{{kKindCheck, 0x805A, 0}, "エラーです。", "CH", "805a", "0000"},
        // Other kinds.
        ResultCase{{kKindSystem, 5, 0x0E000001}, "その他のエラーです。", "SYSTEM", "0005", "e000001"},
        ResultCase{{kKindPcsc, 0x80100069, 2}, "その他のエラーです。", "PC/SC", "80100069", "0002"},
        ResultCase{{0x12345, 1, 2}, "その他のエラーです。", "12345", "0001", "0002"}));

TEST(ErrorMessageTest, KindZeroLeavesTheMessage)
{
    QString message = "set by the caller";
    GetErrorMessage(kKindNone, 0x1234, 0x5678, message);
    EXPECT_EQ(message, "set by the caller");
}

TEST(ErrorMessageTest, FamilyRoutinesTakeTheirTexts)
{
    QString message;
    GetQdvErrorText("15", "0", message);
    EXPECT_EQ(message, QString::fromUtf8("パスワードが正しくありません。") + Line("KV", "15", "0"));
    GetQdvErrorText("x1", "0", message);
    EXPECT_EQ(message, QString::fromUtf8("販売店へご連絡ください。") + Line("KV", "x1", "0"));
    GetCheckErrorText("abc", "7", message);
    EXPECT_EQ(message, QString::fromUtf8("エラーです。") + Line("CH", "abc", "7"));
}

TEST(DbResultTextTest, EachResultCode)
{
    struct Case {
        int result;
        QString expected;
    } cases[] = {
        {0, "before"},
        {1, QString::fromUtf8("QDVタイムアウトです。") + Line("KV", "09", "0")},
        {2, QString::fromUtf8("発行QDVが違います。")},
        {9, "db message"},
        {10, QString::fromUtf8("既に登録されています。")},
        {11, QString::fromUtf8("対象データがデータベースに存在しません。")},
        {12, "db message"},
        {13, "db message"},
        {3, "db message"},
    };
    for (const Case& c : cases) {
        QString message = "before";
        GetDBResultText(c.result, "0009", "db message", message);
        EXPECT_EQ(message, c.expected) << c.result;
    }
}

TEST(Hex4Test, LowerCaseAtLeastFourDigits)
{
    EXPECT_EQ(Hex4(0), "0000");
    EXPECT_EQ(Hex4(0xAB), "00ab");
    EXPECT_EQ(Hex4(0x0A021007), "a021007");
}

}  // namespace
}  // namespace kav
