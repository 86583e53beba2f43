#include "core/text/code_page.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(CodePageTest, EncodesCodePage932StrictlyBothWays)
{
    struct Case {
        const char* text;  // UTF-8
        std::optional<QByteArray> expected;
    } cases[] = {
        {"Aあ", QByteArray("A\x82\xA0")},
        {"～", QByteArray("\x81\x60")},  // FULLWIDTH TILDE is the table's 0x8160
        {"①", QByteArray("\x87\x40")},   // NEC special character
        {"ⅰ", QByteArray("\xFA\x40")},   // IBM extension
        {"ｱ", QByteArray("\xB1")},
        {"가", std::nullopt},  // Hangul: not in the code page
        {"〜", std::nullopt},  // WAVE DASH only reads back as FULLWIDTH TILDE
        {"¥", std::nullopt},   // no best fit to the backslash
        {"😀", std::nullopt},
        {"", QByteArray()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeCodePage(QString::fromUtf8(c.text), 932), c.expected) << c.text;
        EXPECT_EQ(EncodeCodePage(QString::fromUtf8(c.text), 0), c.expected) << c.text;
    }
}

TEST(CodePageTest, DecodesAndRefusesMalformedBytes)
{
    EXPECT_EQ(DecodeCodePage("A\x82\xA0", 932), QString::fromUtf8("Aあ"));
    EXPECT_EQ(DecodeCodePage("\x82", 932), std::nullopt);  // lead byte without its second half
    EXPECT_EQ(DecodeCodePage("\xE3\x81\x82", 65001), QString::fromUtf8("あ"));
    EXPECT_EQ(DecodeCodePage("\xE3\x81", 65001), std::nullopt);
    EXPECT_EQ(DecodeCodePage("abc", 4242), std::nullopt);
    EXPECT_EQ(EncodeCodePage(u"abc", 4242), std::nullopt);
    EXPECT_EQ(EncodeCodePage(QString(QChar(0xD800)), 65001), std::nullopt);
    EXPECT_TRUE(OpenCodePageConverter(932));
    EXPECT_FALSE(OpenCodePageConverter(4242));
}

TEST(CodePageTest, TheAsciiRangeIsItselfAndTrailBytesStayWithTheirLead)
{
    // Windows keeps 0x00-0x7F as the same code points; the old end-of-file
    // mark 0x1A among them.
    for (const char byte : {'\x1A', '\x1C', '\x7F', '\x00', '\\'}) {
        const QByteArray bytes(1, byte);
        const QString text(QChar(char16_t(static_cast<unsigned char>(byte))));
        EXPECT_EQ(DecodeCodePage(bytes, 932), text) << int(byte);
        EXPECT_EQ(EncodeCodePage(text, 932), bytes) << int(byte);
    }
    // "ソ" and "表" end in 0x5C, the backslash byte.
    const QByteArray mixed("a\x83\x5C\x1A\x95\x5C|\xB1\x7F", 9);
    const QString text = QString::fromUtf8("aソ\x1A表|ｱ\x7F");
    EXPECT_EQ(DecodeCodePage(mixed, 932), text);
    EXPECT_EQ(EncodeCodePage(text, 932), mixed);
    EXPECT_EQ(DecodeCodePage("ab\x83", 932), std::nullopt);  // a lead byte cut off at the end
}

}  // namespace
}  // namespace kav
