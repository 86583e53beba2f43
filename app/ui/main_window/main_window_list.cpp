// The user list of the main window: search, loading, sorting, the column
// chooser and the menu states of the selected row.
#include "app/ui/main_window/main_window.h"

#include "app/ui/kav_edit.h"
#include "app/ui/user_list_model.h"
#include "app/users/user_list_query.h"
#include "core/result/kav_message_box.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>

namespace kav {
namespace {

const QString kMainWindowListTitle = QString::fromLatin1(kKeydeskTitle);

}  // namespace

int TFormStavoMain::SelectedRow() const
{
    const QModelIndexList rows = m_ui->ListView_Users->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TFormStavoMain::SelectRow(int row)
{
    UserListView* view = m_ui->ListView_Users;
    const QModelIndex index = m_model->index(row, 0);
    view->scrollTo(index);
    view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TFormStavoMain::SetCountText()
{
    m_panel0->setText(QString::number(m_list.Count()) + QStringLiteral("件"));
    m_panel0->setToolTip(m_panel0->text());
}

bool TFormStavoMain::LoadUserList(QString& error)
{
    m_model->SetItemCount(0);
    m_list.Clear();
    m_sort.Reset();
    UserListFilter filter;
    filter.userName = m_searchUserName;
    filter.serialNo = m_searchSerialNo;

    m_panel0->clear();
    UserListLoader::Options options;
    options.limitInForce = m_ui->MS_ShowCount_Limit->isChecked() && !m_options.showMaxCount;
    options.limitCount = m_options.showUserCount;
    options.askContinue = [] {
        return ShowMessageBox(kMainWindowListTitle, QStringLiteral("データが初期表示件数以上ありますが、このまま表示を続けますか？"),
                              MsgIcon::Question, MsgYes | MsgNo, MsgNo) == MsgYes;
    };
    options.progress = [this](int counter) {
        m_panel1->setText(QString::number(counter) + QStringLiteral("件取得中..."));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    UserListLoader loader(m_list, options);
    QString message;
    const int result = QueryMainUserList(
        filter, [&loader](const UserListQueryRow& row) { return loader.AddRow(row); }, message);
    const bool ok = result == 0 || result == 11;
    if (!ok) {
        error = message;
    }
    m_ui->MF_ListExport->setEnabled(m_list.Count() > 0 && m_built.contains(m_ui->MF_ListExport));
    m_panel1->clear();
    SetCountText();
    m_model->Reset();
    if (const QString current = CurrentUserName(); !current.isEmpty()) {
        const int row = m_list.IndexOf(current);
        if (row >= 0) {
            SelectRow(row);
        }
    }
    return ok;
}

void TFormStavoMain::Search()
{
    // A search started from the card keeps its command.
    SetCommandCode(m_cardSearch ? cmd::kFindByKey : cmd::kFind);
    QString error;
    bool ok = false;
    {
        const auto busy = BusyCursor();
        setEnabled(false);
        m_searchUserName = m_ui->Ed_UserName->text();
        m_searchSerialNo = m_ui->Ed_SerialNo->text();
        ok = LoadUserList(error);
        setEnabled(true);
    }
    if (ok && m_list.Count() == 0) {
        QString text;
        if (m_searchUserName.isEmpty() && m_searchSerialNo.isEmpty()) {
            text = QStringLiteral("登録されているデータはありません。");
        } else if (m_cardSearch) {
            text = QStringLiteral("この認証キーのデータが見つかりませんでした。");
        } else {
            text = QStringLiteral("条件に合致するデータが見つかりませんでした。");
        }
        ShowMessageBox(kMainWindowListTitle, text, MsgIcon::Information);
    }
    m_ui->ListView_Users->setFocus();
    if (!error.isEmpty()) {
        ShowMessageBox(kMainWindowListTitle, error, MsgIcon::Error);
    }
    OnSelectionChanged();
}

void TFormStavoMain::SortByColumn(int column)
{
    const QString selected = SelectedRow() >= 0 ? m_list.Get(SelectedRow()).UserName() : QString();
    m_sort.Click(column);
    {
        const auto busy = BusyCursor();
        SortUserDataList(m_list, m_sort);
        m_model->Reset();
    }
    if (!selected.isEmpty()) {
        SelectRow(m_list.IndexOf(selected));
    }
}

void TFormStavoMain::ToggleColumn(int column)
{
    UserListView* view = m_ui->ListView_Users;
    const int width = view->columnWidth(column);
    if (width != 0) {
        m_savedWidths[static_cast<size_t>(column)] = width;
        view->setColumnWidth(column, 0);
    } else {
        const int saved = m_savedWidths[static_cast<size_t>(column)];
        view->setColumnWidth(column, saved != 0 ? saved : WindowColumnWidth(column));
        m_savedWidths[static_cast<size_t>(column)] = 0;
    }
    StoreColumnFlags();
}

void TFormStavoMain::ShowColumnMenu(const QPoint& globalPos)
{
    const QList<QAction*> items = m_columnMenu->actions();
    for (int c = 0; c < items.size(); ++c) {
        items[c]->setChecked(m_ui->ListView_Users->columnWidth(c) != 0);
    }
    m_columnMenu->popup(globalPos);
}

void TFormStavoMain::ApplyRowCommandStates(const RowCommandStates& states)
{
    for (size_t i = 0; i < m_rowCommandItems.size(); ++i) {
        if (m_rowCommandItems[i]) {
            SetItemEnabled(m_rowCommandItems[i], states[i]);
        }
    }
    // The password-change submenu carries the state of its item.
    m_ui->MK_PassChange->setEnabled(IsOn(states, RowCommand::PassChange) && (m_built.contains(m_ui->MK_PassChange_S) ||
                                                                             m_built.contains(m_ui->MK_PassChange_H)));
}

void TFormStavoMain::OnSelectionChanged()
{
    m_panel1->clear();
    const int row = SelectedRow();
    const TDataListItem* item = row >= 0 && row < m_list.Count() ? &m_list.Get(row) : nullptr;
    ApplyRowCommandStates(RowCommandStatesFor(item, m_ui->MR_RemoteOn->isChecked()));
}

}  // namespace kav
