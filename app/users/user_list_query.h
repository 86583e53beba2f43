#pragma once
// The main list's query (list kind 991, any issue state) as rows of the list:
// the adapter between the database's user rows and the list's texts.

#include "app/users/user_list_data.h"

#include <functional>

namespace kav {

struct UserListFilter {
    QString userName;  // may hold the wildcards * and ?
    QString serialNo;
};

// Runs the query and hands each row to `row` until it returns false. Returns
// the database result: 0 success, 11 no data, any other a failure with its
// message in `message`.
[[nodiscard]] int QueryMainUserList(const UserListFilter& filter,
                                    const std::function<bool(const UserListQueryRow&)>& row, QString& message);

}  // namespace kav
