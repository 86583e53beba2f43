#include "app/ui/delete_form.h"

#include "app/bulk_delete.h"
#include "core/result/kav_message.h"
#include "core/result/kav_message_box.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/list_columns.h"
#include "core/ui_qt/run_progress.h"
#include "core/ui_qt/wait_form.h"
#include "core/users/kav_user_query.h"
#include "remote/ui/check_list_model.h"
#include "ui_delete_form.h"

#include <QApplication>
#include <algorithm>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>

namespace kav {
namespace {

const QString kDeleteFormTitle = QString::fromUtf8(kKeydeskTitle);

QAction* AddItem(QMenu* menu, const char* name, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

}  // namespace

TFormDelete::TFormDelete(QWidget* parent) : KavDialog(parent), m_ui(std::make_unique<Ui::TFormDelete>())
{
    m_ui->setupUi(this);
    const QStringList captions{QStringLiteral("Kavユーザー名"), QStringLiteral("シリアル番号"), QStringLiteral("状態")};
    m_model = new CheckListModel(m_rows, captions, true, this);
    QTableView* view = m_ui->ListView_Delete;
    view->setModel(m_model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setHighlightSections(false);
    UseLineHighRows(view);
    FitColumnsToContents(view);
    view->horizontalHeader()->setSectionsClickable(true);
    connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFormDelete::SortByColumn);
    connect(view->horizontalHeader(), &QHeaderView::sectionHandleDoubleClicked, this, [view](int column) {
        view->resizeColumnToContents(column);
        view->setColumnWidth(column, view->columnWidth(column) + 20);
    });
    connect(m_model, &CheckListModel::MarkToggled, this, &TFormDelete::UpdateCheckButtons);

    auto* bar = new QMenuBar(this);
    QMenu* file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    connect(AddItem(file, "MF_Close", QStringLiteral("閉じる(&C)")), &QAction::triggered, this, &QWidget::close);
    QMenu* user = bar->addMenu(QStringLiteral("ユーザー管理(&U)"));
    connect(AddItem(user, "MU_AllDelete", QStringLiteral("一括削除(&D)")), &QAction::triggered, this,
            &TFormDelete::DeleteChecked);
    QMenu* edit = bar->addMenu(QStringLiteral("編集(&E)"));
    m_selectAll = AddItem(edit, "ME_SelectAll", QStringLiteral("全てにチェックを入れる(&S)"));
    m_deselectAll = AddItem(edit, "ME_DeSelectAll", QStringLiteral("全てのチェックを外す(&D)"));
    m_selectAll->setEnabled(false);
    m_deselectAll->setEnabled(false);
    connect(m_selectAll, &QAction::triggered, this, [this] { CheckAll(true); });
    connect(m_deselectAll, &QAction::triggered, this, [this] { CheckAll(false); });
    layout()->setMenuBar(bar);

    connect(m_ui->Btn_AllDelete, &QPushButton::clicked, this, &TFormDelete::DeleteChecked);
    connect(m_ui->Btn_SelectAll, &QPushButton::clicked, this, [this] { CheckAll(true); });
    connect(m_ui->Btn_DeSelectAll, &QPushButton::clicked, this, [this] { CheckAll(false); });

    m_panel0 = new QLabel(this);
    m_panel0->setObjectName(QStringLiteral("StatusBar_Panel0"));
    m_panel0->setMinimumWidth(200);
    m_panel1 = new QLabel(this);
    m_panel1->setObjectName(QStringLiteral("StatusBar_Panel1"));
    m_ui->StatusBar_Delete->addWidget(m_panel0);
    m_ui->StatusBar_Delete->addWidget(m_panel1, 1);
}

TFormDelete::~TFormDelete() = default;

QString TFormDelete::StatusPanelText(int panel) const
{
    return panel == 0 ? m_panel0->text() : m_panel1->text();
}

bool TFormDelete::GetUserListData(QString& message)
{
    m_model->Reset();
    m_list.clear();
    gUserIssueStatus = issue_state::kAny;
    TKavUserRow filter;
    filter.key_status = kListUserBlocks;
    TKavResult result;
    QString dbMessage;
    int counted = 0;
    const int rc = QueryUserList(
        filter,
        [this, &counted](const TKavUserRecords& rows) {
            if (++counted % 100 == 0) {
                QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            std::array<int32_t, kAreaCount> ids{};
            for (int area = 0; area < kAreaCount; ++area) {
                ids[static_cast<size_t>(area)] = rows.user.areas[area].auto_;
            }
            if (IsBulkDeletable(rows.user.key_status, ids)) {
                TDeleteDataItem item;
                item.userName = AnsiBufToStr(kCodePageAnsi, rows.user.kav_username);
                item.serialNo = AnsiBufToStr(kCodePageAnsi, rows.user.serialno);
                item.issueStatus = static_cast<uint16_t>(rows.user.issue_status);
                item.areaIds = ids;
                m_list.push_back(std::move(item));
            }
            return true;
        },
        result, dbMessage);
    m_model->Reset();
    m_panel0->setText(QString::number(m_list.size()) + QStringLiteral("件"));
    UpdateCheckButtons();
    if (rc == kDbOk || rc == kDbNoData) {
        return true;
    }
    if (rc == kDbQdvFailed) {
        GetErrorMessage(result, message);
    } else {
        GetDBResultText(rc, QString(), dbMessage, message);
    }
    return false;
}

void TFormDelete::UpdateCheckButtons()
{
    const CheckAllStates states = CheckAllStatesOf(m_list);
    m_ui->Btn_SelectAll->setEnabled(states.selectAll);
    m_selectAll->setEnabled(states.selectAll);
    m_ui->Btn_DeSelectAll->setEnabled(states.deselectAll);
    m_deselectAll->setEnabled(states.deselectAll);
}

void TFormDelete::CheckAll(bool checked)
{
    for (TDeleteDataItem& item : m_list) {
        item.checked = checked;
    }
    m_model->Reset();
    UpdateCheckButtons();
}

void TFormDelete::ToggleSelectedRows()
{
    for (const QModelIndex& row : m_ui->ListView_Delete->selectionModel()->selectedRows()) {
        TDeleteDataItem& item = m_list[static_cast<size_t>(row.row())];
        item.checked = !item.checked;
    }
    m_ui->ListView_Delete->viewport()->update();
}

void TFormDelete::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && m_ui->ListView_Delete->hasFocus()) {
        ToggleSelectedRows();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        CheckAll(true);
        return;
    }
    KavDialog::keyPressEvent(event);
}

void TFormDelete::SortByColumn(int column)
{
    const auto busy = BusyCursor();
    SortDeleteList(m_list, m_sort, column);
    m_model->Reset();
}

void TFormDelete::DeleteChecked()
{
    const auto busy = BusyCursor();
    const bool any =
        std::any_of(m_list.begin(), m_list.end(), [](const TDeleteDataItem& i) { return i.checked && !i.Deleted(); });
    if (!any) {
        ShowError(kDeleteFormTitle, QStringLiteral("一括削除を行うユーザーを選択してください。"));
        return;
    }
    if (ShowMessageBox(kDeleteFormTitle, QStringLiteral("削除してよろしいですか？"), MsgIcon::Question, MsgOk | MsgCancel,
                       MsgCancel) != MsgOk) {
        return;
    }
    setEnabled(false);
    ShowWaitForm(QStringLiteral("処理中です..."));
    // The count is shown once the batch has committed; meanwhile the window
    // is kept painted. The hourglass of the whole handler stays up, so it is
    // not set again for every user.
    RunProgress progress({});
    const BulkDeleteOutcome outcome = RunBulkDeletion(m_list, [&progress] { progress.PumpEvents(); });
    m_model->Reset();
    QTableView* view = m_ui->ListView_Delete;
    if (outcome.deleted > 0) {
        m_panel1->setText(QString::number(outcome.deleted) + QStringLiteral("件 削除しました。"));
        const QModelIndex last = m_model->index(outcome.lastDeletedRow, 0);
        view->scrollTo(last);
        view->selectionModel()->setCurrentIndex(last,
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    CloseWaitForm();
    setEnabled(true);
    view->setFocus();
    for (const QString& message : outcome.messages) {
        ShowError(kDeleteFormTitle, message);
    }
    if (outcome.deleted > 0) {
        ShowInfo(kDeleteFormTitle, QString::number(outcome.deleted) + QStringLiteral("件 削除しました。"));
    }
}

}  // namespace kav
