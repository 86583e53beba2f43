#pragma once
// Row lists of the checkable user lists (remote status check, CSV list for
// remote update files, logon registration files, emergency codes).
//
// A dialog keeps its rows in a TRowList<Item>; the view asks for a row's texts
// only when it paints it, so filling and sorting touch the list alone.
//
// What an Item provides:
//   - `QString ColumnText(int column) const`: the text shown in a column;
//     column 0 is the register user name (ties and the first column sort by it);
//   - optionally a `bool FChecked` member: the check mark (lists without check
//     marks leave it out and are never checked).
//
// CheckRowSource is the non-template face of a row list that the sort and the
// list view (remote/ui/check_list_view.h) work on.

#include <QString>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace kav {

class CheckRowSource {
public:
    virtual ~CheckRowSource() = default;
    [[nodiscard]] virtual int Count() const = 0;
    [[nodiscard]] virtual QString Text(int row, int column) const = 0;
    [[nodiscard]] virtual bool Checked(int row) const = 0;
    // Does nothing for lists without check marks.
    virtual void SetChecked(int row, bool checked) = 0;
    // The row at position i becomes the one that was at order[i].
    virtual void Reorder(const std::vector<int>& order) = 0;
};

// An item's column text from its fields in column order; empty past the last.
[[nodiscard]] inline QString FieldColumn(int column, std::initializer_list<const QString*> fields)
{
    return column >= 0 && column < static_cast<int>(fields.size()) ? *fields.begin()[column] : QString();
}

template <class Item>
concept CheckableItem = requires(Item item) { item.FChecked = true; };

// Owns its items; each item is allocated on its own, so a pointer that Get
// hands out stays valid while rows are added, moved by a sort or removed.
template <class Item>
class TRowList final : public CheckRowSource {
public:
    // Appends a copy of the item; returns its index.
    int Add(const Item& item)
    {
        m_items.push_back(std::make_unique<Item>(item));
        return static_cast<int>(m_items.size()) - 1;
    }
    [[nodiscard]] Item& Get(int index) { return *m_items.at(static_cast<size_t>(index)); }
    [[nodiscard]] const Item& Get(int index) const { return *m_items.at(static_cast<size_t>(index)); }
    // Replaces the item at an index (the former one is freed).
    void Put(int index, std::unique_ptr<Item> item) { m_items.at(static_cast<size_t>(index)) = std::move(item); }
    void Delete(int index) { m_items.erase(m_items.begin() + index); }
    // -1 when the item is not in the list.
    [[nodiscard]] int IndexOf(const Item* item) const
    {
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].get() == item) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // Deletes the item when it is in the list; returns its former index or -1.
    int Remove(const Item* item)
    {
        const int index = IndexOf(item);
        if (index >= 0) {
            Delete(index);
        }
        return index;
    }
    void Clear()
    {
        m_items.clear();
        m_items.shrink_to_fit();
    }

    [[nodiscard]] int Count() const override { return static_cast<int>(m_items.size()); }
    [[nodiscard]] QString Text(int row, int column) const override { return Get(row).ColumnText(column); }
    [[nodiscard]] bool Checked(int row) const override
    {
        if constexpr (CheckableItem<Item>) {
            return Get(row).FChecked;
        } else {
            return false;
        }
    }
    void SetChecked(int row, bool checked) override
    {
        if constexpr (CheckableItem<Item>) {
            Get(row).FChecked = checked;
        } else {
            (void)row;
            (void)checked;
        }
    }
    void Reorder(const std::vector<int>& order) override
    {
        std::vector<std::unique_ptr<Item>> sorted;
        sorted.reserve(order.size());
        for (const int from : order) {
            sorted.push_back(std::move(m_items.at(static_cast<size_t>(from))));
        }
        m_items = std::move(sorted);
    }

private:
    std::vector<std::unique_ptr<Item>> m_items;
};

}  // namespace kav
