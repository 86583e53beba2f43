#include "remote/ui/check_list_view.h"

#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/column_fit.h"
#include "core/ui_qt/list_columns.h"
#include "remote/ui/check_list_model.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

namespace kav {
namespace {

void SetCommandEnabled(QObject* command, bool enabled)
{
    if (auto* button = qobject_cast<QAbstractButton*>(command)) {
        button->setEnabled(enabled);
    } else if (auto* action = qobject_cast<QAction*>(command)) {
        action->setEnabled(enabled);
    }
}

}  // namespace

CheckListView::CheckListView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    verticalHeader()->hide();
    UseLineHighRows(this);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setSectionsClickable(false);
    connect(horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this,
            &CheckListView::OnDividerDoubleClicked);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &CheckListView::OnHeaderClicked);
}

CheckListView::~CheckListView() = default;

void CheckListView::SetRows(CheckRowSource& rows, const QStringList& captions, bool checkable,
                            CheckListSortState* sortState)
{
    m_rows = &rows;
    m_sortState = sortState;
    auto* model = new CheckListModel(rows, captions, checkable, this);
    setModel(model);
    delete m_model;
    m_model = model;
    FitColumnsToContents(this);
    connect(m_model, &CheckListModel::MarkToggled, this, [this] {
        UpdateMarkCommands();
        emit MarksChanged();
    });
    setSelectionMode(checkable ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    horizontalHeader()->setSectionsClickable(sortState != nullptr);
    UpdateMarkCommands();
}

void CheckListView::BindMarkCommands(const QList<QObject*>& selectAll, const QList<QObject*>& deselectAll)
{
    m_selectAll = selectAll;
    m_deselectAll = deselectAll;
    for (const bool checked : {true, false}) {
        for (QObject* command : checked ? selectAll : deselectAll) {
            if (auto* button = qobject_cast<QAbstractButton*>(command)) {
                connect(button, &QAbstractButton::clicked, this, [this, checked] { CheckAll(checked); });
            } else if (auto* action = qobject_cast<QAction*>(command)) {
                connect(action, &QAction::triggered, this, [this, checked] { CheckAll(checked); });
            }
        }
    }
    UpdateMarkCommands();
}

void CheckListView::Reload()
{
    if (m_model) {
        m_model->Reset();
    }
    UpdateMarkCommands();
}

void CheckListView::RepaintMarks()
{
    if (m_model) {
        m_model->MarksChanged();
    }
    UpdateMarkCommands();
}

void CheckListView::CheckAll(bool checked)
{
    if (!m_model || !m_model->Checkable()) {
        return;
    }
    SetAllMarks(*m_rows, checked);
    m_model->MarksChanged();
    UpdateMarkCommands();
    emit MarksChanged();
}

void CheckListView::ToggleSelectedMarks()
{
    if (!m_model || !m_model->Checkable()) {
        return;
    }
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        rows.append(index.row());
        m_rows->SetChecked(index.row(), !m_rows->Checked(index.row()));
    }
    if (rows.isEmpty()) {
        return;
    }
    m_model->MarksChanged(rows);
    UpdateMarkCommands();
    emit MarksChanged();
}

void CheckListView::SortByColumn(int column)
{
    if (!m_model || !m_sortState) {
        return;
    }
    const auto busy = BusyCursor(Qt::WaitCursor);
    m_sortState->Click(column);
    SortCheckRows(*m_rows, *m_sortState);
    m_model->Reset();
}

void CheckListView::AutoFitColumn(int column)
{
    if (!m_model || columnWidth(column) == 0) {
        return;
    }
    int width = WidestColumnText(*this, column) + 20;
    if (column == 0 && m_model->Checkable() && m_model->rowCount() > 0) {
        width += style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) +
                 style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
    }
    setColumnWidth(column, width);
}

int CheckListView::SelectedRow() const
{
    if (!selectionModel()) {
        return -1;
    }
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        return -1;
    }
    const QModelIndex current = currentIndex();
    for (const QModelIndex& index : rows) {
        if (current.isValid() && index.row() == current.row()) {
            return index.row();
        }
    }
    return rows.first().row();
}

void CheckListView::keyPressEvent(QKeyEvent* event)
{
    if (m_model && m_model->Checkable()) {
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
            ToggleSelectedMarks();
            event->accept();
            return;
        }
        if (event->matches(QKeySequence::SelectAll)) {
            if (m_rows->Count() > 0) {
                CheckAll(true);
            }
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void CheckListView::UpdateMarkCommands()
{
    const MarkCommandsEnabling enabling = m_rows ? MarkCommands(*m_rows) : MarkCommandsEnabling{};
    for (QObject* command : m_selectAll) {
        SetCommandEnabled(command, enabling.selectAll);
    }
    for (QObject* command : m_deselectAll) {
        SetCommandEnabled(command, enabling.deselectAll);
    }
}

void CheckListView::OnDividerDoubleClicked(int column)
{
    QWidget* owner = window();
    owner->setEnabled(false);
    AutoFitColumn(column);
    owner->setEnabled(true);
}

void CheckListView::OnHeaderClicked(int column)
{
    SortByColumn(column);
}

}  // namespace kav
