#include "core/text/csv_line.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

struct SplitCase {
    const char16_t* line;
    QStringList items;
};

TEST(CsvLine, SplitsByTheInputRules)
{
    const SplitCase cases[] = {
        {u"", {}},
        {u"   \t ", {}},
        {u"a,b,c", {"a", "b", "c"}},
        {u"  a , b\t,\tc", {"a", "b", "c"}},
        {u"a b,c", {"a", "b", "c"}},  // a blank splits an unquoted item
        {u"a,,b", {"a", "", "b"}},
        {u",a", {"", "a"}},
        {u"a,", {"a", ""}},  // a comma as the last character
        {u"a, ", {"a"}},     // ... but not when a blank follows it
        {u"|A B|,c", {"A B", "c"}},
        {u"|a||b|,|x,y|", {"a|b", "x,y"}},
        {u"||", {""}},
        {u"|open ended", {"open ended"}},
        {u"|x|y,z", {"x", "y", "z"}},
        {u"\x01"
         "a\x1f"
         "b",
         {"a", "b"}},
        {u"ｱ　Ｂ,c", {"ｱ　Ｂ", "c"}},  // full-width blank is no separator
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCsvLine(QString::fromUtf16(c.line)), c.items) << QString::fromUtf16(c.line).toStdString();
}

TEST(CsvLine, StrictSplitKeepsBlanksInTheItems)
{
    const SplitCase cases[] = {
        {u"", {}},
        {u"a b,c", {"a b", "c"}},
        {u"  a , b\t,\tc", {"  a ", " b\t", "\tc"}},
        {u"a,, b", {"a", "", " b"}},
        {u"a, ", {"a", " "}},
        {u"a,", {"a", ""}},
        {u"|x, y|,z", {"x, y", "z"}},
        {u"|x|y,z", {"x", "y", "z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCsvLineStrict(QString::fromUtf16(c.line)), c.items) << QString::fromUtf16(c.line).toStdString();
}

TEST(CsvLine, ItemsKnowTheirSourceSpan)
{
    const QString line = QStringLiteral(" ab , |c d| ,e");
    const auto items = SplitCsvItems(line);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(line.mid(items[0].begin, items[0].end - items[0].begin), "ab");
    EXPECT_EQ(line.mid(items[1].begin, items[1].end - items[1].begin), "|c d|");
    EXPECT_EQ(line.mid(items[2].begin, items[2].end - items[2].begin), "e");
}

TEST(CsvLine, TrimRemovesBlanksAndControlsOnly)
{
    EXPECT_EQ(TrimCsvItem(u" \t a b \x01"), "a b");
    EXPECT_EQ(TrimCsvItem(u"　a　"), "　a　");
    EXPECT_EQ(TrimCsvItem(u"   "), "");
}

TEST(CsvLine, MaskReplacesOnlyTheNamedNonEmptyItems)
{
    EXPECT_EQ(MaskCsvItems(u"a,secret,|x y|,,d", 1, 3), "a,********,********,,d");
    EXPECT_EQ(MaskCsvItems(u"a,b", 5, 7), "a,b");
    EXPECT_EQ(MaskCsvItems(u"", 0, 3), "");
}

TEST(CsvLine, JoinQuotesWhatWouldSplitAndReadsBackUnchanged)
{
    const struct {
        QStringList items;
        QString line;
    } cases[] = {
        {{"a", "b"}, "a,b"},
        {{"a b", "c,d", "e|f", "g\th"}, "|a b|,|c,d|,|e||f|,|g\th|"},
        {{"", "x", ""}, ",x,"},
        {{""}, "||"},
        {{"全角　空白"}, "全角　空白"},
        {{" lead", "trail\x01"}, "| lead|,|trail\x01|"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JoinCsvItems(c.items), c.line);
        EXPECT_EQ(SplitCsvLine(JoinCsvItems(c.items)), c.items) << c.line.toStdString();
    }
}

}  // namespace
}  // namespace kav
