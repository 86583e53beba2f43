#include "remote/ui/logon_search.h"

#include "core/result/kav_message_box.h"
#include "core/ui_qt/busy_cursor.h"
#include "remote/ui/check_list_view.h"

#include <QApplication>
#include <QLineEdit>

namespace kav {

LogonSearchFilter LogonSearchFields::Filter() const
{
    return LogonSearchFilter{kavUser->text(), logonUser->text(), fullName->text(), comment->text(),
                             alias->text(),   domain->text(),    group->text()};
}

int RunLogonSearch(QWidget* dialog, const LogonSearchFields& fields, LogonListKind kind, TLogonDataList& list,
                   CheckListView& view, const std::function<void(const QString&)>& progress)
{
    const auto busy = BusyCursor(Qt::WaitCursor);
    dialog->setEnabled(false);
    list.Clear();
    view.Reload();
    QString message;
    const int rc = SearchLogonUsers(
        fields.Filter(), kind, list,
        [&progress](int added) {
            if (progress) {
                progress(QStringLiteral("%1件取得中...").arg(added));
            }
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        message);
    if (progress) {
        progress(QString());
    }
    view.Reload();
    dialog->setEnabled(true);
    const QString title = QString::fromLatin1(kKeydeskTitle);
    if (rc != 0 && rc != 11) {
        ShowError(title, message);
    } else if (rc == 11 && list.Count() == 0) {
        ShowInfo(title, QStringLiteral("条件に合致するデータが見つかりませんでした。"));
    }
    return list.Count();
}

}  // namespace kav
