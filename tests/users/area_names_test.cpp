// The area-name catalogue in memory and the name checks of the dialogs.

#include "core/users/kav_area_catalogue.h"
#include "core/current_user/kav_current_user.h"
#include "core/users/kav_user_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kav {
namespace {

// Makes a row as the catalogue stores it, with both texts put into their fixed ANSI fields.
TKavAreaNameRow NameRow(int32_t id, const QString& name, const QString& subcode)
{
    TKavAreaNameRow row;
    row.areaname_auto = id;
    SetAnsiField(row.areaname, name);
    SetAnsiField(row.subcode, subcode);
    return row;
}

// Fills the global list with three names before each test. "Office" and "OFFICE" differ only in
// case, so a search for either has two candidates. The list is shared by the whole program and is
// therefore emptied again afterwards.
class AreaCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gAreaNameList.Clear();
        ASSERT_TRUE(gAreaNameList.Add(NameRow(11, QStringLiteral("Office"), QStringLiteral("S1"))));
        ASSERT_TRUE(gAreaNameList.Add(NameRow(12, QStringLiteral("ア"), QStringLiteral("S2"))));
        ASSERT_TRUE(gAreaNameList.Add(NameRow(13, QStringLiteral("OFFICE"), QStringLiteral("S3"))));
    }
    void TearDown() override { gAreaNameList.Clear(); }

    // Returns the position counted from 1, or 0 when the name is absent, and drops the subcode.
    static int Find(const QString& name, int32_t& id)
    {
        QString subcode;
        int index = -1;
        FindAreaName(name, id, subcode, index);
        return index;
    }
};

TEST_F(AreaCatalogueTest, LatinLettersCompareWithoutCaseAndTheFirstEntryWins)
{
    int32_t id = 0;
    QString subcode;
    int index = -1;
    FindAreaName(QStringLiteral("office"), id, subcode, index);
    // Position 1 and not 3: "OFFICE" matches too, but stands later in the list.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(id, 11);
    EXPECT_EQ(subcode, QStringLiteral("S1"));
}

TEST_F(AreaCatalogueTest, TrailBytesOfDoubleByteNamesAreNeverFolded)
{
    // "ア" is 83 41 and "ヂ" is 83 61 in code page 932: only the trail byte
    // differs, by the case bit of an ASCII letter.
    ASSERT_EQ(AreaNameKey(QByteArray("\x83\x61")), QByteArray("\x83\x61"));
    // Values no entry has, to show that a failed search leaves id and subcode untouched and
    // reports only through index.
    int32_t id = -5;
    QString subcode = QStringLiteral("keep");
    int index = -1;
    FindAreaName(QStringLiteral("ヂ"), id, subcode, index);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(id, -5);
    EXPECT_EQ(subcode, QStringLiteral("keep"));
    FindAreaName(QStringLiteral("ア"), id, subcode, index);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(id, 12);
}

// Guards against a search that trusts the entry count to tell whether the list changed: three
// names are replaced by three others.
TEST_F(AreaCatalogueTest, ARefillWithTheSameCountFindsTheNewNames)
{
    gAreaNameList.Clear();
    ASSERT_TRUE(gAreaNameList.Add(NameRow(21, QStringLiteral("Alpha"), QString())));
    ASSERT_TRUE(gAreaNameList.Add(NameRow(22, QStringLiteral("Beta"), QString())));
    ASSERT_TRUE(gAreaNameList.Add(NameRow(23, QStringLiteral("Gamma"), QString())));
    int32_t id = 0;
    EXPECT_EQ(Find(QStringLiteral("beta"), id), 2);
    EXPECT_EQ(id, 22);
    // A name of the earlier filling must be gone, though its position is in use again.
    EXPECT_EQ(Find(QStringLiteral("Office"), id), 0);
    id = 0;
    EXPECT_EQ(Find(QStringLiteral("Gamma"), id), 3);
    EXPECT_EQ(id, 23);
}

// Names are the numbers from 0, so the name i stands at position i + 1.
TEST_F(AreaCatalogueTest, TheListNeverGrowsBeyondItsCapacity)
{
    gAreaNameList.Clear();
    for (int i = 0; i < kMaxAreaNames; ++i) {
        ASSERT_TRUE(gAreaNameList.Add(NameRow(i + 1, QString::number(i), QString())));
    }
    // A full list refuses the entry and keeps its count; the refused name is not found either.
    EXPECT_FALSE(gAreaNameList.Add(NameRow(0, QStringLiteral("Over"), QString())));
    EXPECT_EQ(gAreaNameList.Count(), kMaxAreaNames);
    int32_t id = 0;
    EXPECT_EQ(Find(QStringLiteral("Over"), id), 0);
    // The last name is kMaxAreaNames - 1, so finding "99999" at the last position also fixes the
    // capacity at 100000.
    EXPECT_EQ(Find(QStringLiteral("99999"), id), kMaxAreaNames);
}

TEST(StdAreaNameClashTest, OtherAreasWithoutLatinCase)
{
    const std::array<QString, 4> names = {QStringLiteral("Room"), QStringLiteral("Lab"), QString(),
                                          QStringLiteral("ア")};
    int clash = 0;
    // Area 2 asks for "ROOM" while area 1 holds "Room": the result is false and clash names area
    // 1.
    EXPECT_FALSE(CheckStdAreaNameClash(2, clash, QStringLiteral("ROOM"), names));
    EXPECT_EQ(clash, 1);
    clash = 0;
    EXPECT_TRUE(CheckStdAreaNameClash(1, clash, QStringLiteral("Room"), names));  // its own area is skipped
    // A blank name does not clash, even with the same blanks in another area.
    EXPECT_TRUE(CheckStdAreaNameClash(3, clash, QStringLiteral("   "), {QStringLiteral("   ")}));
    // Area 4 holds "ア", whose code differs from this one only in the trail byte, so it must not
    // count as equal.
    EXPECT_TRUE(CheckStdAreaNameClash(1, clash, QStringLiteral("ヂ"), names));
    EXPECT_EQ(clash, 0);
}

}  // namespace
}  // namespace kav
