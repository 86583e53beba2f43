#include "datashift/converter_options.h"

#include "tests/datashift/qstring_print.h"

#include <gtest/gtest.h>

namespace kav::datashift {
namespace {

TEST(ConverterOptions, ExcludedNamesAreSortedOnceEach)
{
    EXPECT_EQ(ExcludedNamesFromOption(""), QStringList());
    EXPECT_EQ(ExcludedNamesFromOption("b, a,B,,c"), (QStringList{" a", "b", "c"}));
}

}  // namespace
}  // namespace kav::datashift
