#include "app/user_list_query.h"

namespace kav {

int QueryMainUserList(const UserListFilter&, const std::function<bool(const UserListQueryRow&)>&, QString&)
{
    return 11;
}

}  // namespace kav
