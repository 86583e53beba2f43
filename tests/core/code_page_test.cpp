#include "core/text/code_page.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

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

// The rule spelled out the slow way: ICU converts the character and the bytes
// read back as the same character.
std::optional<QByteArray> RoundTripByIcu(UConverter* converter, const QString& text)
{
    const auto* src = reinterpret_cast<const UChar*>(text.utf16());
    char bytes[16];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(converter, bytes, sizeof bytes, src, int32_t(text.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    UChar back[8];
    status = U_ZERO_ERROR;
    const int32_t m = ucnv_toUChars(converter, back, 8, bytes, n, &status);
    if (U_FAILURE(status) || QStringView(reinterpret_cast<const char16_t*>(back), m) != text) {
        return std::nullopt;
    }
    return QByteArray(bytes, n);
}

TEST(CodePageTest, EveryCharacterOutsideAsciiFollowsTheRoundTripRule)
{
    const IcuConverterPtr converter = OpenCodePageConverter(932);
    ASSERT_TRUE(converter);
    int mapped = 0;
    // The whole BMP and one supplementary block standing for the rest.
    for (char32_t c = 0x80; c < 0x1F100; c = c == 0xFFFF ? 0x1F000 : c + 1) {
        const QString text = QString::fromUcs4(&c, 1);
        const std::optional<QByteArray> expected = RoundTripByIcu(converter.get(), text);
        const std::optional<QByteArray> got = EncodeCodePage(text, 932);
        ASSERT_EQ(got, expected) << "U+" << std::hex << uint32_t(c);
        if (got) {
            ++mapped;
            ASSERT_EQ(DecodeCodePage(*got, 932), text) << "U+" << std::hex << uint32_t(c);
        }
    }
    EXPECT_GT(mapped, 7000);
}

TEST(CodePageTest, LongAndMixedTextsConvertWhole)
{
    QString text;
    QByteArray bytes;
    for (int i = 0; i < 5000; ++i) {
        text += QString::fromUtf8(i % 3 == 0 ? "表a" : (i % 3 == 1 ? "ｱ\x1A" : "①ⅰ～"));
        bytes += i % 3 == 0 ? QByteArray("\x95\x5C" "a") : (i % 3 == 1 ? QByteArray("\xB1\x1A") : QByteArray("\x87\x40\xFA\x40\x81\x60"));
    }
    EXPECT_EQ(EncodeCodePage(text, 932), bytes);
    EXPECT_EQ(DecodeCodePage(bytes, 932), text);
    // One character outside the code page anywhere refuses the whole text.
    for (const qsizetype at : {qsizetype(0), text.size() / 2, text.size()}) {
        QString spoilt = text;
        spoilt.insert(at, QString::fromUtf8("가"));
        EXPECT_EQ(EncodeCodePage(spoilt, 932), std::nullopt) << at;
    }
    // A lead byte cut off after a long text, and the empty text.
    EXPECT_EQ(DecodeCodePage(QByteArray(20000, 'x') + "\x82", 932), std::nullopt);
    EXPECT_EQ(DecodeCodePage(QByteArray(), 932), QString());
    EXPECT_EQ(EncodeCodePage(QString(20000, u'x') + QString::fromUtf8("あ"), 932), QByteArray(20000, 'x') + "\x82\xA0");
}

}  // namespace
}  // namespace kav
