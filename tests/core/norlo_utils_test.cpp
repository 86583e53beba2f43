#include "core/text/norlo_utils.h"
#include "core/text/east_asian_width_table.h"

#include <gtest/gtest.h>

#include <map>

namespace kav {
namespace {

// U+1F600, a character outside the basic plane, as its surrogate pair.
const QString kEmoji = QString::fromUtf16(u"\U0001F600");
const QString kLoneHigh = QString(QChar(0xD800));
const QString kLoneLow = QString(QChar(0xDC00));

TEST(CharLengthTest, CountsSurrogatePairsOnceAndLoneLowSurrogatesNever)
{
    struct Case {
        QString text;
        int expected;
    } cases[] = {
        {kEmoji + "ab", 3}, {kLoneHigh, 1}, {kLoneLow, 0}, {QString(), 0}, {kLoneHigh + "a" + kLoneLow, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharLength(c.text), c.expected) << c.text.toStdString();
        const std::u16string wide(reinterpret_cast<const char16_t*>(c.text.utf16()), c.text.size());
        EXPECT_EQ(WideCharLength(wide), c.expected);
        EXPECT_EQ(PWideCharLength(wide.c_str()), c.expected);
    }
}

TEST(CharCopyTest, CopiesCharacterRangesWithoutSplittingPairs)
{
    const QString text = "a" + kEmoji + "b";
    struct Case {
        int first;
        int count;
        QString expected;
    } cases[] = {
        {2, 1, kEmoji},                                         // the pair, two units
        {1, 2, "a" + kEmoji},  {3, 1, "b"}, {4, 1, QString()},  // first beyond the end
        {2, 10, kEmoji + "b"},                                  // count beyond the end: the rest
        {1, 0, QString()},                                      // nothing asked for
        {0, 2, QString()},                                      // no character 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharCopy(text, c.first, c.count), c.expected) << c.first << "," << c.count;
        const std::u16string wide(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
        EXPECT_EQ(QString::fromStdU16String(WideCharCopy(wide, c.first, c.count)), c.expected);
    }
}

TEST(CharRangeTest, ReportsUnitPositions)
{
    const QString text = "a" + kEmoji + "b";
    EXPECT_EQ(CharToUnitRange(text, 2, 1), (CharRange{2, 3, 2}));
    EXPECT_EQ(CharToUnitRange(text, 2, 5), (CharRange{2, 4, 3}));
    EXPECT_EQ(CharToUnitRange(text, 5, 1).first, 0);
    // An empty text gives the requested range back.
    EXPECT_EQ(CharToUnitRange(QString(), 3, 2), (CharRange{3, 4, 2}));
}

TEST(CharPosTest, FindsUnitPositions)
{
    const QString text = kEmoji + "ab" + "a";
    struct Case {
        QString needle;
        int start;
        int expected;
    } cases[] = {
        {"a", 1, 3}, {"a", 4, 5}, {"ab", 3, 3}, {"a", 6, 0}, {"a", 0, 0}, {"z", 1, 0}, {"", 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharPos(c.needle, text, c.start), c.expected) << c.needle.toStdString() << " from " << c.start;
    }
    EXPECT_EQ(CharPosFrom(u"b", u"abcb", 3), 4);
}

QByteArray Sjis(std::initializer_list<unsigned char> bytes)
{
    QByteArray out;
    for (unsigned char b : bytes) {
        out.append(static_cast<char>(b));
    }
    return out;
}

TEST(AnsiCharTest, NeverSplitsDoubleByteCharacters)
{
    // "Aあいb" in code page 932.
    const QByteArray text = Sjis({0x41, 0x82, 0xA0, 0x82, 0xA2, 0x62});
    struct Case {
        int first;
        int count;
        QByteArray expected;
    } cases[] = {
        {1, 1, "A"},
        {2, 1, Sjis({0x82, 0xA0})},
        {1, 2, Sjis({0x41, 0x82, 0xA0})},
        {3, 2, Sjis({0x82, 0xA2, 0x62})},
        {2, 9, Sjis({0x82, 0xA0, 0x82, 0xA2, 0x62})},
        {7, 1, QByteArray()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiCharCopy(text, c.first, c.count, 932), c.expected) << c.first << "," << c.count;
        EXPECT_EQ(AnsiCharCopy(text, c.first, c.count), c.expected) << "own code page";
    }
    EXPECT_EQ(AnsiCharToByteRange(text, 3, 1, 932), (CharRange{4, 5, 2}));
    EXPECT_EQ(AnsiCharLength(text, 932), 4);
    // A lead byte at the end counts once.
    EXPECT_EQ(AnsiCharLength(Sjis({0x41, 0x82}), 932), 2);
    EXPECT_EQ(PAnsiCharLength(text.constData()), 4);
}

TEST(AnsiCharTest, Utf8AndSingleByteCodePages)
{
    const QByteArray utf8 = QString::fromUtf8("aあb").toUtf8();
    EXPECT_EQ(AnsiCharCopy(utf8, 2, 1, 65001), QByteArray("\xE3\x81\x82"));
    EXPECT_EQ(AnsiCharToByteRange(utf8, 3, 1, 65001), (CharRange{5, 5, 1}));
    EXPECT_EQ(AnsiCharLength(utf8, 65001), 3);
    EXPECT_EQ(PAnsiCharLength(utf8.constData(), 65001), 3);
    // Single-byte code page: the requested range as it is, bytes counted.
    EXPECT_EQ(AnsiCharToByteRange("abc", 2, 5, 1252), (CharRange{2, 6, 5}));
    EXPECT_EQ(AnsiCharLength(Sjis({0x82, 0xA0}), 1252), 2);
}

TEST(LeadByteTest, CodePage932AndOthers)
{
    const LeadByteSet set = GetLeadByteSet(932);
    EXPECT_EQ(set.count(), (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1));
    EXPECT_TRUE(set[0x81] && set[0x9F] && set[0xE0] && set[0xFC]);
    EXPECT_FALSE(set[0x80] || set[0xA0] || set[0xDF] || set[0xFD]);
    EXPECT_EQ(GetLeadByteSet(0), set);
    EXPECT_TRUE(GetLeadByteSet(65001).none());
    EXPECT_TRUE(GetLeadByteSet(1252).none());
    EXPECT_EQ(GetStrCodePage(""), 932u);
    EXPECT_EQ(GetStrCodePage("x", 65001), 65001u);
    EXPECT_TRUE(IsDbcsCharset(128));
    EXPECT_FALSE(IsDbcsCharset(0));
}

TEST(EastAsianWidthTest, TableHoldsTheUnicode51Counts)
{
    std::map<int, int> counts;
    for (std::size_t i = 0; i < kEastAsianWidthRanges.size(); ++i) {
        const EastAsianWidthRange& r = kEastAsianWidthRanges[i];
        ++counts[r.widthClass];
        ASSERT_LE(r.first, r.last);
        if (i > 0) {
            ASSERT_LT(kEastAsianWidthRanges[i - 1].last, r.first) << "sorted and disjoint at " << i;
        }
    }
    EXPECT_EQ(counts[kEawFullwidth], 3);
    EXPECT_EQ(counts[kEawHalfwidth], 7);
    EXPECT_EQ(counts[kEawWide], 31);
    EXPECT_EQ(counts[kEawNarrow], 7);
    EXPECT_EQ(counts[kEawAmbiguous], 157);
    EXPECT_EQ(counts[kEawNeutral], 0);
}

TEST(EastAsianWidthTest, Landmarks)
{
    struct Case {
        char32_t first;
        char32_t last;
        int expected;
    } cases[] = {
        {0x0020, 0x007E, kEawNarrow},      {0x00A1, 0x00A1, kEawAmbiguous}, {0x1100, 0x1159, kEawWide},
        {0x115F, 0x115F, kEawWide},        {0x3000, 0x3000, kEawFullwidth}, {0x3001, 0x303E, kEawWide},
        {0x4E00, 0x9FC3, kEawWide},        {0xAC00, 0xD7A3, kEawWide},      {0xE000, 0xF8FF, kEawAmbiguous},
        {0xFF01, 0xFF60, kEawFullwidth},   {0xFF61, 0xFFBE, kEawHalfwidth}, {0xFFE0, 0xFFE6, kEawFullwidth},
        {0xFFFD, 0xFFFD, kEawAmbiguous},   {0x20000, 0x2FFFD, kEawWide},    {0x30000, 0x3FFFD, kEawWide},
        {0xE0100, 0xE01EF, kEawAmbiguous},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetEastAsianWidth(c.first), c.expected) << std::hex << unsigned(c.first);
        EXPECT_EQ(GetEastAsianWidth(c.last), c.expected) << std::hex << unsigned(c.last);
        EXPECT_EQ(GetEastAsianWidth((c.first + c.last) / 2), c.expected) << std::hex << unsigned(c.first);
    }
    // Outside the table: neutral.
    for (char32_t cp : {char32_t(0x0000), char32_t(0x001F), char32_t(0x115A), char32_t(0x9FC4), char32_t(0x1F600),
                        char32_t(0xF0000), char32_t(0x10FFFD)}) {
        EXPECT_EQ(GetEastAsianWidth(cp), kEawNeutral) << std::hex << unsigned(cp);
    }
}

TEST(DisplayWidthTest, AmbiguousCountsWideWhenAsked)
{
    // Half-width katakana, full-width Latin, Latin, degree sign.
    const QString text = QString::fromUtf8("ｱＡa°");
    EXPECT_EQ(DisplayWidth(text, true), 6);
    EXPECT_EQ(DisplayWidth(text, false), 5);
    EXPECT_EQ(DisplayWidth(QString(), true), 0);
    EXPECT_EQ(DisplayWidth(kEmoji + QString::fromUtf8("𠀋"), true), 3);
}

TEST(FullWidthCharTest, IndexesCodePointsWithoutLoneSurrogates)
{
    const QString text = kLoneHigh + QString::fromUtf8("Ａa°") + kEmoji;
    struct Case {
        int n;
        bool ambiguousIsWide;
        bool expected;
    } cases[] = {
        {1, true, true},  {2, true, false}, {3, true, true},  {3, false, false},
        {4, true, false}, {0, true, false}, {5, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFullWidthChar(text, c.n, c.ambiguousIsWide), c.expected) << c.n;
    }
}

TEST(Ucs4Test, CombinesPairsAndDropsLoneSurrogates)
{
    EXPECT_EQ(StrToUcs4Array("a" + kEmoji + kLoneLow + "b" + kLoneHigh), (Ucs4Array{U'a', 0x1F600, U'b', 0}));
    EXPECT_EQ(StrToUcs4Array(QString()), (Ucs4Array{0}));
    EXPECT_TRUE(IsHighSurrogate(0xDBFF));
    EXPECT_FALSE(IsHighSurrogate(0xDC00));
    EXPECT_TRUE(IsLowSurrogate(0xDFFF));
    EXPECT_FALSE(IsLowSurrogate(0xD800));
}

}  // namespace
}  // namespace kav
