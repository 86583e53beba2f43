#pragma once
// The list view of the remote and logon-side dialogs: an owner-data report
// list over a row list (bulk/kav_row_list.h) with, as each dialog chooses,
// check marks, sorting by a header click, and column auto-fit.
//
// Use (in a .ui file promote a QTableView to kav::CheckListView, header
// "remote/ui/check_list_view.h"):
//
//     static CheckListSortState s_sort;           // kept for the life of the program
//     m_ui->ListView_Users->SetRows(m_rows, captions, /*checkable=*/true, &s_sort);
//     m_ui->ListView_Users->BindMarkCommands({m_ui->Btn_SelectAll, m_ui->ME_SelectAll},
//                                            {m_ui->Btn_DeselectAll, m_ui->ME_DeselectAll});
//     ... fill m_rows ...
//     m_ui->ListView_Users->Reload();             // count, repaint, select-all enabling
//
// Behaviour:
//   - a left click on a row's check mark flips it; Space flips the mark of
//     every selected row; Ctrl+A, when the list has rows, checks every row;
//   - the bound select-all commands (buttons or actions) check every row, the
//     deselect-all commands clear every mark; after each change of the marks
//     and on Reload, select-all is enabled exactly when some row is
//     unchecked and deselect-all exactly when some row is checked;
//   - with a sort state, a header click sorts by that column (first click
//     descending, next ascending; ties by the register user name of column 0);
//   - a double click on a header divider fits the column to its caption and
//     texts plus 20 pixels (plus the check mark in the first column of a
//     checkable list with rows); a hidden column (width 0) stays hidden.
//
// The view holds no rows of its own: after changing the row list outside the
// view, call Reload (whole list) or RepaintMarks (marks only).

#include "remote/check_list_rules.h"
#include "bulk/kav_row_list.h"

#include <QList>
#include <QTableView>

namespace kav {

class CheckListModel;

class CheckListView : public QTableView {
    Q_OBJECT
public:
    explicit CheckListView(QWidget* parent = nullptr);
    ~CheckListView() override;

    // The rows (not owned; they outlive the view), the column captions,
    // whether rows carry check marks (several rows can then be selected, else
    // one) and the dialog's sort state (nullptr: no header sort).
    void SetRows(CheckRowSource& rows, const QStringList& captions, bool checkable,
                 CheckListSortState* sortState = nullptr);
    // Select-all and deselect-all commands: each object a QAbstractButton or a
    // QAction; their clicks run the commands and the view keeps them enabled.
    void BindMarkCommands(const QList<QObject*>& selectAll, const QList<QObject*>& deselectAll);

    // The row list changed as a whole: the view takes its count, repaints and
    // updates the select-all enabling.
    void Reload();
    // Marks changed in the row list: repaint them and update the enabling.
    void RepaintMarks();

    void CheckAll(bool checked);
    void ToggleSelectedMarks();
    void SortByColumn(int column);
    void AutoFitColumn(int column);
    // The selected row (the current one when several are), -1 when none.
    [[nodiscard]] int SelectedRow() const;
    [[nodiscard]] CheckRowSource* Rows() const { return m_rows; }

signals:
    // Any change of the marks (mouse, keyboard, select-all commands).
    void MarksChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateMarkCommands();
    void OnDividerDoubleClicked(int column);
    void OnHeaderClicked(int column);

    CheckRowSource* m_rows = nullptr;
    CheckListModel* m_model = nullptr;
    CheckListSortState* m_sortState = nullptr;
    QList<QObject*> m_selectAll;
    QList<QObject*> m_deselectAll;
};

}  // namespace kav
