#include "datashift/converter_options.h"

#include "tests/datashift/qstring_print.h"

#include <gtest/gtest.h>

namespace kav::datashift {
namespace {

TEST(ConverterOptions, ExcludedNamesFitTheirFieldAtNameBoundaries)
{
    EXPECT_EQ(ExcludedNamesFromOption(""), QStringList());
    EXPECT_EQ(ExcludedNamesFromOption("b, a,B,,c"), (QStringList{" a", "b", "c"}));

    QStringList names;
    for (int i = 0; i < 40; ++i) names.push_back(QStringLiteral("name%1").arg(i, 3, 10, QChar(u'0')));  // 7 bytes each
    // 32 names and their commas take 255 bytes; the 33rd does not fit whole.
    EXPECT_EQ(ExcludedNamesField(names), names.mid(0, 32).join(u',').toLatin1());
    EXPECT_EQ(ExcludedNamesField({"ｴｸｽﾃ", "😀", "x"}), QByteArray("\xb4\xb8\xbd\xc3,x"));
}

}  // namespace
}  // namespace kav::datashift
