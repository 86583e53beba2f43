#pragma once
// What the two logon-side dialogs share: their search group (seven fields and
// "検索") and the list of users with a logon area that it fills.

#include "remote/logon_data_item.h"

class QLineEdit;
class QStatusBar;
class QWidget;

namespace kav {

class CheckListView;

struct LogonSearchFields {
    QLineEdit* kavUser;
    QLineEdit* logonUser;
    QLineEdit* fullName;
    QLineEdit* comment;
    QLineEdit* alias;
    QLineEdit* domain;
    QLineEdit* group;
    [[nodiscard]] LogonSearchFilter Filter() const;
};

// Runs the search under the hourglass with the dialog disabled: the list is
// cleared and filled, the view reloaded; progress goes to the callback (the
// text "<n>件取得中..."). A database failure is shown in an error box, no
// match in the information box. Returns the number of listed rows.
int RunLogonSearch(QWidget* dialog, const LogonSearchFields& fields, LogonListKind kind, TLogonDataList& list,
                   CheckListView& view, const std::function<void(const QString&)>& progress);

}  // namespace kav
