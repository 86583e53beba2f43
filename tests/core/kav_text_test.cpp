#include "core/text/kav_text.h"
#include "core/text/code_page.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace kav {
namespace {

const QString kSurrogatePair = QString::fromUtf16(u"\U0001F600");

using PasswordCheck = bool (*)(QStringView, QString&);

TEST(PasswordCheckTest, IssuerAndOwnerRules)
{
    struct Case {
        QString password;
        const char* issuerMessage;  // nullptr: accepted
        const char* ownerMessage;
    } cases[] = {
        {"", "発行者パスワードを入力してください。", "所有者パスワードを入力してください。"},
        {"abcdefg", "発行者パスワードは8文字以上を入力してください。",
         "所有者パスワードは8文字以上を入力してください。"},
        {kSurrogatePair + "abcdef", "発行者パスワードは8文字以上を入力してください。",
         "所有者パスワードは8文字以上を入力してください。"},  // the pair counts once: 7
        {"abcdefgh", nullptr, nullptr},
        {kSurrogatePair + "abcdefg", nullptr, nullptr},
        {QString::fromUtf8("abcdefgｱ"), nullptr, nullptr},  // half-width katakana
        {QString::fromUtf8("abcdefgＡ"), "全角文字は使用できません。", "全角文字は使用できません。"},
        {QString::fromUtf8("abcdefg°"), "全角文字は使用できません。", "全角文字は使用できません。"},  // ambiguous
        {QString::fromUtf8("あいう"), "発行者パスワードは8文字以上を入力してください。",
         "所有者パスワードは8文字以上を入力してください。"},  // length before width
    };
    for (const Case& c : cases) {
        for (auto [check, expected] : {std::pair<PasswordCheck, const char*>{&CheckIssuerPassword, c.issuerMessage},
                                       std::pair<PasswordCheck, const char*>{&CheckOwnerPassword, c.ownerMessage}}) {
            QString message = "untouched";
            EXPECT_EQ(check(c.password, message), expected == nullptr) << c.password.toStdString();
            EXPECT_EQ(message, expected == nullptr ? QString("untouched") : QString::fromUtf8(expected));
        }
    }
}

TEST(PasswordCheckTest, Confirmations)
{
    QString message;
    EXPECT_FALSE(CheckIssuerConfirmPassword(u"abcdefgh", u"", message));
    EXPECT_EQ(message, QString::fromUtf8("発行者の確認パスワードを入力してください。"));
    EXPECT_FALSE(CheckIssuerConfirmPassword(u"abcdefgh", u"ABCDEFGH", message));
    EXPECT_EQ(message, QString::fromUtf8("発行者パスワードと確認のパスワードが一致しません。"));
    EXPECT_TRUE(CheckIssuerConfirmPassword(u"abcdefgh", u"abcdefgh", message));
    EXPECT_FALSE(CheckOwnerConfirmPassword(u"abcdefgh", u"", message));
    EXPECT_EQ(message, QString::fromUtf8("所有者の確認パスワードを入力してください。"));
    EXPECT_FALSE(CheckOwnerConfirmPassword(u"abcdefgh", u"abcdefg", message));
    EXPECT_EQ(message, QString::fromUtf8("所有者パスワードと確認のパスワードが一致しません。"));
    EXPECT_TRUE(CheckOwnerConfirmPassword(u"x", u"x", message));
}

TEST(FullWidthTest, OnlyTheFirstCountCharactersMatter)
{
    const QString text = kSurrogatePair + QString::fromUtf8("aＡ");
    EXPECT_TRUE(HasNoFullWidthChar(text, 2));
    EXPECT_FALSE(HasNoFullWidthChar(text, 3));
    EXPECT_FALSE(HasNoFullWidthChar(text, 99));
    EXPECT_TRUE(HasNoFullWidthChar(text, 0));
}

TEST(DateBufferTest, WritesAndReadsYmd)
{
    char buffer[9];
    ASSERT_TRUE(DateToYmdBuf(buffer, QDate(2026, 3, 7)));
    EXPECT_STREQ(buffer, "20260307");
    char small[8];
    EXPECT_FALSE(DateToYmdBuf(small, QDate(2026, 3, 7)));
    EXPECT_FALSE(DateToYmdBuf(buffer, QDate()));

    struct Case {
        const char* text;
        QDate expected;  // invalid: refused
    } cases[] = {
        {"20991231", QDate(2099, 12, 31)},
        {"20240229", QDate(2024, 2, 29)},
        {"20240230", QDate()},
        {"20230229", QDate()},
        {"20241301", QDate()},
        {"00000101", QDate()},
        {"2024123", QDate()},
        {"202412311", QDate()},
        {"2024-1-1", QDate()},
        {" 2024123", QDate()},
        {"+2024123", QDate()},
        {"２０２４１２３１", QDate()},
        {"", QDate()},
    };
    for (const Case& c : cases) {
        std::array<char, 32> in{};
        ASSERT_TRUE(StrToAnsiBuf(kCodePageAnsi, in, QString::fromUtf8(c.text)));
        QDate date(1999, 1, 1);
        EXPECT_EQ(YmdBufToDate(date, in), c.expected.isValid()) << c.text;
        EXPECT_EQ(date, c.expected.isValid() ? c.expected : QDate(1999, 1, 1)) << c.text;
    }
    // A buffer without a NUL is read to its end, never beyond.
    const char full[8] = {'2', '0', '9', '9', '1', '2', '3', '1'};
    QDate date;
    EXPECT_TRUE(YmdBufToDate(date, full));
    EXPECT_EQ(date, QDate(2099, 12, 31));
}

TEST(DigitToText2Test, PadsOneToNine)
{
    struct Case {
        QChar in;
        const char* out;
    } cases[] = {{u'0', "00"}, {u'x', "00"}, {u'7', "07"}, {u'1', "01"}, {u'9', "09"}, {QChar(0xFF17), "00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(DigitToText2(c.in), c.out);
    }
}

TEST(AnsiBufferTest, StoresWithinCapacityOrRefuses)
{
    struct Case {
        const char* text;  // UTF-8
        std::size_t capacity;
        const char* expected;  // code-page-932 bytes; nullptr: refused
    } cases[] = {
        {"abc", 4, "abc"},
        {"abcd", 4, nullptr},             // no room for the NUL
        {"あい", 5, "\x82\xA0\x82\xA2"},  // two double-byte characters and the NUL
        {"あい", 4, nullptr},
        {"", 1, ""},
        {"", 0, nullptr},
        {"한", 16, nullptr},   // Hangul: outside the code page
        {"a〜", 16, nullptr},  // no best fit
    };
    for (const Case& c : cases) {
        std::array<char, 24> storage;
        storage.fill('#');
        const bool ok =
            StrToAnsiBuf(kCodePageAnsi, std::span<char>(storage.data(), c.capacity), QString::fromUtf8(c.text));
        EXPECT_EQ(ok, c.expected != nullptr) << c.text << " in " << c.capacity;
        if (ok) {
            EXPECT_STREQ(storage.data(), c.expected);
            // The rest of the buffer is zero, nothing beyond it is touched.
            for (std::size_t i = std::strlen(c.expected); i < c.capacity; ++i) {
                EXPECT_EQ(storage[i], '\0');
            }
        } else {
            for (std::size_t i = 0; i < c.capacity; ++i) {
                EXPECT_EQ(storage[i], '#') << "refused text left the buffer as it was";
            }
        }
        for (std::size_t i = c.capacity; i < storage.size(); ++i) {
            ASSERT_EQ(storage[i], '#') << "written past the capacity";
        }
    }
}

TEST(AnsiBufferTest, RefusalNamesTheField)
{
    EXPECT_EQ(UnicodeCharMessage(QString::fromUtf8("エリア名称")),
              QString::fromUtf8("エリア名称にUnicode文字を使用することはできません。"));
}

TEST(AnsiBufferTest, ReadsUpToTheNul)
{
    const char buffer[8] = {'\x82', '\xA0', 'a', '\0', 'z', 'z', 'z', 'z'};
    EXPECT_EQ(AnsiBufToStr(kCodePageAnsi, buffer), QString::fromUtf8("あa"));
    const char noNul[3] = {'a', 'b', 'c'};
    EXPECT_EQ(AnsiBufToStr(kCodePageAnsi, noNul), "abc");
    const char broken[3] = {'a', '\x82', '\0'};
    EXPECT_EQ(AnsiBufToStr(kCodePageAnsi, broken), QString());
    // Round trip through a record field.
    char field[21];
    const QString name = QString::fromUtf8("山田 太郎①ｶﾅ");
    ASSERT_TRUE(StrToAnsiBuf(kCodePageAnsi, field, name));
    EXPECT_EQ(AnsiBufToStr(kCodePageAnsi, field), name);
}

TEST(CompareTextLocaleTest, OrdersAndMapsToSign)
{
    EXPECT_EQ(CompareTextLocale(u"abc", u"abc"), 0);
    EXPECT_EQ(CompareTextLocale(u"abc", u"abd"), -1);
    EXPECT_EQ(CompareTextLocale(u"abd", u"abc"), 1);
    EXPECT_EQ(CompareTextLocale(u"a", u"B"), -1);  // linguistic, not by code unit
    EXPECT_EQ(CompareTextLocale(u"", u"a"), -1);
    EXPECT_EQ(CompareTextLocale(u"a-b", u"ab"), -CompareTextLocale(u"ab", u"a-b"));
}

}  // namespace
}  // namespace kav
