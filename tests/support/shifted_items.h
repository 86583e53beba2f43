#pragma once
// The items of a CSV line shifted as a careless hand or a tool shifts them:
// an extra comma, a missing comma (two items run together), a lost item, a
// blank inside an unquoted item (which splits it). The tests of the error
// files put such lines through the runs with a unique password in each.

#include <QString>
#include <QStringList>
#include <random>

namespace kav::test {

// An extra comma in front of item `at`.
inline void AddEmptyItem(QStringList& items, int at)
{
    items.insert(at, QString());
}

// The comma after item `at` is missing.
inline void JoinWithNext(QStringList& items, int at)
{
    items[at] += items[at + 1];
    items.removeAt(at + 1);
}

// Shifts items at `at`: n > 0 extra commas, n < 0 missing ones.
inline void ShiftAt(QStringList& items, int at, int n)
{
    for (; n > 0; --n) AddEmptyItem(items, at);
    for (; n < 0; ++n) JoinWithNext(items, at);
}

// One to three edits anywhere from item `keep` on (the items before it, the
// user's name, stay as they are), before and after the password alike.
inline QStringList ShiftAtRandom(QStringList items, int keep, std::mt19937& random)
{
    const int edits = std::uniform_int_distribution<int>(1, 3)(random);
    for (int n = 0; n < edits && items.size() > keep + 1; ++n) {
        const int at = std::uniform_int_distribution<int>(keep, int(items.size()) - 2)(random);
        switch (std::uniform_int_distribution<int>(0, 3)(random)) {
            case 0:
                AddEmptyItem(items, at);
                break;
            case 1:
                JoinWithNext(items, at);
                break;
            case 2:
                items.removeAt(at);
                break;
            default:
                // Joined with a blank, the two items are parted again by it: one fewer comma.
                items[at] += u' ' + items[at + 1];
                items.removeAt(at + 1);
                break;
        }
    }
    return items;
}

}  // namespace kav::test
