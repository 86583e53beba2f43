#pragma once
// Which user and card commands the selected row allows. The states are
// decided from the row's key state and serial number, never from its texts,
// and every item is set on each change of selection so that no state is
// left over from the row selected before.

#include "app/users/user_list_data.h"

#include <array>

namespace kav {

enum class RowCommand : int {
    ChangeUserName,  // "Kavユーザー名を変更(&E)..."
    Update,          // "更新(&U)..."
    Delete,          // "削除(&D)"
    Show,            // "参照(&R)..."
    Copy,            // "複製(&C)..."
    WriteToKey,      // "書き出し発行(&W)..."
    Issue,           // "発行／更新／削除(&I)..."
    SpareCard,       // "予備の認証キーを登録(&S)"
    PassChange,      // "パスワード変更(&P)"
    Invalidate,      // "無効化(&N)..."
    Count
};

using RowCommandStates = std::array<bool, static_cast<size_t>(RowCommand::Count)>;

// selected null: no row is selected.
[[nodiscard]] RowCommandStates RowCommandStatesFor(const TDataListItem* selected, bool remoteOn);

inline bool IsOn(const RowCommandStates& states, RowCommand command)
{
    return states[static_cast<size_t>(command)];
}

}  // namespace kav
