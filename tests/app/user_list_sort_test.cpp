/*
 * Checks the order of the user list after clicks on its column headings. UserListSortState keeps a
 * direction for each sort key, Click flips the one of the clicked column, and SortUserDataList
 * reorders the list by that state. Directions outlast later clicks, and the one of the name also
 * settles ties between equal texts. The last two tests compare two ways to the same order: sorted
 * lists against CompareUserData, and collation keys against CompareTextLocale. Both pairs have to
 * agree, or the order would depend on which way was used.
 */
#include "app/users/user_list_sort.h"
#include "core/text/kav_text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kav {
namespace {

// The date text is never set, so a sort by ColDataDateTime finds only equal, empty texts and is
// decided by the names.
TDataListItem Item(const QString& name, const QString& keyStatus, const QString& serial = {},
                   const QString& expiry = {})
{
    TDataListItem item;
    item.texts[ColUserName] = name;
    item.texts[ColKeyStatus] = keyStatus;
    item.texts[ColSerialNo] = serial;
    item.texts[ColExpiration] = expiry;
    return item;
}

QStringList Names(const TUserDataList& list)
{
    QStringList names;
    for (int i = 0; i < list.Count(); ++i) {
        names << list.Get(i).UserName();
    }
    return names;
}

TUserDataList Fill(const std::vector<TDataListItem>& items)
{
    TUserDataList list;
    for (const TDataListItem& item : items) {
        list.Add(item);
    }
    return list;
}

TEST(UserListSort, FirstClickDescendingTiesInAscendingNameOrderSecondAscending)
{
    TUserDataList list = Fill({Item("c", "未発行"), Item("a", "発行済み"), Item("b", "未発行"), Item("d", "発行済み")});
    UserListSortState state;
    state.Click(ColKeyStatus);
    EXPECT_TRUE(state.descending[2]);
    SortUserDataList(list, state);
    // Which of the two status texts sorts first is left to the collation in use, so it is asked
    // for here and the expected order is put together from the answer.
    const bool issuedFirstAscending = CompareTextLocale(u"発行済み", u"未発行") < 0;
    const QStringList issued{"a", "d"};
    const QStringList unissued{"b", "c"};
    // Descending by text, equal texts by name ascending.
    EXPECT_EQ(Names(list), issuedFirstAscending ? unissued + issued : issued + unissued);
    // The second click on the same column turns the direction round, but a and d, like b and c,
    // keep their ascending order within their group.
    state.Click(ColKeyStatus);
    SortUserDataList(list, state);
    EXPECT_EQ(Names(list), issuedFirstAscending ? issued + unissued : unissued + issued);
}

TEST(UserListSort, TieFollowsTheNameKeyFlagAndEmptyPairsGoByName)
{
    TUserDataList list = Fill({Item("b", "", "S1"), Item("a", "", "S1"), Item("d", "", ""), Item("c", "", "")});
    UserListSortState state;
    // The order of the clicks matters: the last one chooses the column to sort by, while the
    // direction set by the first stays behind for the ties.
    state.Click(ColUserName);  // name descending
    state.Click(ColSerialNo);  // serial descending
    SortUserDataList(list, state);
    // Non-empty serials first (descending); their tie by name descending (the
    // name key's flag); the empty pair by name, reversed with the serial key.
    EXPECT_EQ(Names(list), QStringList({"b", "a", "d", "c"}));
}

TEST(UserListSort, KeySortAgreesWithTheComparisonForEveryKeyAndDirection)
{
    // The rows mix Latin and Japanese names, full and half width, repeated serials that differ in
    // case at most, and empty texts, so that ties and empty pairs turn up under several keys.
    const std::vector<TDataListItem> items{
        Item("Yamada", "未発行", "", "2027/01/01"),         Item("yamada2", "発行済み", "00AB", ""),
        Item("佐藤", "発行済み(※1)", "00ab", "2026/12/31"), Item("ｻﾄｳ", "未発行", "", ""),
        Item("abc", "発行済み", "00AB", "2027/01/01"),      Item("Abc-d", "", "0001", "2026/12/31"),
    };
    for (int column : {ColUserName, ColDataDateTime, ColKeyStatus, ColSerialNo, ColExpiration}) {
        for (int clicks = 1; clicks <= 2; ++clicks) {
            for (bool nameDescending : {false, true}) {
                UserListSortState state;
                // The name direction is set before the clicks. For ColUserName itself the clicks
                // flip this same flag, so both directions are still reached.
                state.descending[0] = nameDescending;
                for (int i = 0; i < clicks; ++i) {
                    state.Click(column);
                }
                TUserDataList list = Fill(items);
                SortUserDataList(list, state);
                for (int i = 0; i + 1 < list.Count(); ++i) {
                    // Neighbours may compare equal, hence 0 is allowed; a positive result means
                    // that the sort put two rows the wrong way round.
                    EXPECT_LE(CompareUserData(list.Get(i), list.Get(i + 1), state, CompareTextLocale), 0)
                        << "column " << column << " clicks " << clicks << " row " << i;
                }
            }
        }
    }
}

// Each of the 13 texts is compared with each, itself included, in both orders, which gives 169
// pairs.
TEST(UserListSort, CollationKeysOrderAsTheTextsCompare)
{
    const QStringList texts{"", "a", "A", "b", "ab", "あ", "ア", "ｱ", "漢字", "0010", "009", "a-b", "ab-"};
    for (const QString& a : texts) {
        for (const QString& b : texts) {
            const int byText = CompareTextLocale(a, b);
            const int byKey = CollationKeyLocale(a).compare(CollationKeyLocale(b));
            // Only the sign of the key comparison has a meaning, so it is reduced to -1, 0 or 1.
            // CompareTextLocale must return exactly these values for the two to match.
            EXPECT_EQ(byText, (byKey > 0) - (byKey < 0)) << a.toStdString() << " " << b.toStdString();
        }
    }
}

}  // namespace
}  // namespace kav
