// The row list and the rules of the checkable lists: sorting by a header and
// the enabling of the select-all commands.

#include "remote/check_list_rules.h"
#include "bulk/kav_row_list.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace kav {
namespace {

struct Row {
    bool FChecked = true;
    QString name;
    QString group;
    QString ColumnText(int column) const { return column == 0 ? name : group; }
};

struct PlainRow {
    QString name;
    QString ColumnText(int) const { return name; }
};

TRowList<Row> MakeRows(const QList<std::pair<QString, QString>>& rows)
{
    TRowList<Row> list;
    for (const auto& [name, group] : rows) {
        list.Add(Row{true, name, group});
    }
    return list;
}

QStringList Names(const CheckRowSource& rows)
{
    QStringList names;
    for (int i = 0; i < rows.Count(); ++i) {
        names << rows.Text(i, 0);
    }
    return names;
}

int Plain(QStringView a, QStringView b)
{
    const int r = a.compare(b);
    return (r > 0) - (r < 0);
}

TEST(RowList, OwnsCopiesAndKeepsItemsInPlaceThroughSortAndRemoval)
{
    TRowList<Row> list;
    Row row{false, "b", "x"};
    list.Add(row);
    row.name = "changed";  // the list holds its own copy
    list.Add(Row{true, "a", "y"});
    list.Add(Row{true, "c", "z"});
    EXPECT_EQ(list.Get(0).name, "b");
    const Row* a = &list.Get(1);

    CheckListSortState state;  // column 0: first click descending, second ascending
    state.Click(0);
    state.Click(0);
    SortCheckRows(list, state);
    EXPECT_EQ(Names(list), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(list.IndexOf(a), 0);  // the item moved, its address did not

    list.Put(2, std::make_unique<Row>(Row{false, "d", ""}));
    EXPECT_EQ(list.Get(2).name, "d");
    EXPECT_EQ(list.Remove(a), 0);
    EXPECT_EQ(list.IndexOf(a), -1);
    EXPECT_EQ(list.Remove(a), -1);
    EXPECT_EQ(Names(list), (QStringList{"b", "d"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(RowList, ListWithoutMarksIsNeverChecked)
{
    TRowList<PlainRow> list;
    list.Add(PlainRow{"a"});
    list.SetChecked(0, true);
    EXPECT_FALSE(list.Checked(0));
    EXPECT_EQ(MarkCommands(list), (MarkCommandsEnabling{true, false}));
}

TEST(CheckListSort, HeaderClicksTurnTheOrderAndTiesGoByName)
{
    TRowList<Row> list = MakeRows({{"b", "g2"}, {"d", "g1"}, {"a", "g1"}, {"c", ""}, {"e", ""}});
    CheckListSortState state;

    state.Click(1);  // first click: descending
    SortCheckRows(list, state);
    EXPECT_EQ(Names(list), (QStringList{"b", "a", "d", "e", "c"}));

    state.Click(1);  // second click: ascending
    SortCheckRows(list, state);
    EXPECT_EQ(Names(list), (QStringList{"c", "e", "a", "d", "b"}));

    state.Click(0);  // another column: descending
    SortCheckRows(list, state);
    EXPECT_EQ(Names(list), (QStringList{"e", "d", "c", "b", "a"}));

    // Third click on the group: descending again. The name flag is now set,
    // so ties on a group go by name descending; two empty groups compare their
    // names in the group's own order.
    state.Click(1);
    EXPECT_TRUE(state.Descending(1));
    SortCheckRows(list, state);
    EXPECT_EQ(Names(list), (QStringList{"b", "d", "a", "e", "c"}));
}

TEST(CheckListSort, CollationSortAgreesWithTheRowComparison)
{
    TRowList<Row> list = MakeRows({{"b", "x"}, {"a", "x"}, {"c", "w"}, {"d", ""}, {"e", ""}});
    CheckListSortState state;
    for (const int column : {1, 1, 0, 1, 0}) {
        state.Click(column);
        SortCheckRows(list, state);
        for (int i = 0; i + 1 < list.Count(); ++i) {
            EXPECT_LE(CompareCheckRows(list, i, i + 1, state, Plain), 0) << "column " << column << " row " << i;
        }
    }
}

TEST(CheckListMarks, SelectAllEnabling)
{
    struct Case {
        QList<bool> marks;
        MarkCommandsEnabling expected;
    };
    const Case cases[] = {
        {{}, {false, false}},
        {{true, true}, {false, true}},
        {{false, false}, {true, false}},
        {{true, false, true}, {true, true}},
    };
    for (const Case& c : cases) {
        TRowList<Row> list;
        for (const bool mark : c.marks) {
            list.Add(Row{mark, "n", ""});
        }
        EXPECT_EQ(MarkCommands(list), c.expected) << c.marks.size();
        SetAllMarks(list, true);
        EXPECT_EQ(MarkCommands(list), (MarkCommandsEnabling{false, !c.marks.isEmpty()}));
    }
}

}  // namespace
}  // namespace kav
