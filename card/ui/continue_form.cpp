#include "card/ui/continue_form.h"

#include "card/areas/kav_card_session.h"
#include "card/driver/kav_continue_issue.h"
#include "card/ui/card_dialog_common.h"
#include "card/ui/continue_list_model.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/list_columns.h"
#include "core/ui_qt/wait_form.h"
#include "ui_continue_form.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>

namespace kav {

TFormContinue::TFormContinue(QWidget* parent)
    : KavDialog(parent), m_ui(std::make_unique<Ui::TFormContinue>()), m_model(new ContinueListModel(m_rows, this))
{
    m_ui->setupUi(this);
    auto* menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu(QStringLiteral("ファイル(&F)"));
    QAction* close = file->addAction(QStringLiteral("閉じる(&C)"));
    close->setObjectName(QStringLiteral("MF_Close"));
    QMenu* key = menuBar->addMenu(QStringLiteral("認証キー(&K)"));
    m_issue = key->addAction(QStringLiteral("発行開始(&S)"));
    m_issue->setObjectName(QStringLiteral("MK_Issue"));
    QMenu* edit = menuBar->addMenu(QStringLiteral("編集(&E)"));
    m_selectAll = edit->addAction(QStringLiteral("全てにチェックを入れる(&S)"));
    m_selectAll->setObjectName(QStringLiteral("ME_SelectAll"));
    m_deselectAll = edit->addAction(QStringLiteral("全てのチェックを外す(&D)"));
    m_deselectAll->setObjectName(QStringLiteral("ME_DeSelectAll"));
    layout()->setMenuBar(menuBar);

    m_panel0 = new QLabel(this);
    m_panel0->setMinimumWidth(200);
    m_panel1 = new QLabel(this);
    m_panel1->setMinimumWidth(50);
    m_ui->StatusBar_Count->addWidget(m_panel0);
    m_ui->StatusBar_Count->addWidget(m_panel1, 1);

    QTableView* list = m_ui->ListView_Continue;
    list->setModel(m_model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setSectionsClickable(true);
    UseLineHighRows(list);
    FitColumnsToContents(list);
    list->installEventFilter(this);

    connect(close, &QAction::triggered, this, &QDialog::reject);
    connect(m_issue, &QAction::triggered, this, &TFormContinue::Btn_IssueClick);
    connect(m_ui->Btn_Issue, &QPushButton::clicked, this, &TFormContinue::Btn_IssueClick);
    connect(m_ui->Btn_Find, &QPushButton::clicked, this, &TFormContinue::Btn_FindClick);
    connect(m_selectAll, &QAction::triggered, this, [this] { SelectAll(true); });
    connect(m_ui->Btn_SelectAll, &QPushButton::clicked, this, [this] { SelectAll(true); });
    connect(m_deselectAll, &QAction::triggered, this, [this] { SelectAll(false); });
    connect(m_ui->Btn_DeSelectAll, &QPushButton::clicked, this, [this] { SelectAll(false); });
    connect(m_model, &ContinueListModel::TickChanged, this, &TFormContinue::UpdateSelectControls);
    connect(list->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFormContinue::SortByColumn);
    connect(m_ui->Chk_Visible, &QCheckBox::toggled, this, [this](bool on) {
        SetPasswordsVisible({m_ui->Ed_SPass1, m_ui->Ed_SPass2, m_ui->Ed_HPass1, m_ui->Ed_HPass2}, on);
    });
}

TFormContinue::~TFormContinue() = default;

void TFormContinue::Opened()
{
    // The passwords of the last run are offered again, as typed then.
    m_buffers.Clear();
    const PasswordBuffers& kept = KeptPasswords(PasswordDialog::Continue);
    ShowKeptPassword({m_ui->Ed_SPass1, m_ui->Ed_SPass2}, kept.currentIssuer);
    ShowKeptPassword({m_ui->Ed_HPass1, m_ui->Ed_HPass2}, kept.owner);
    m_ui->Ed_SPass1->setEnabled(true);
    m_ui->Ed_SPass2->setEnabled(true);
    m_ui->Chk_Visible->setVisible(gShowPassword);
    if (gFixedIssuerPasswordSet) {
        const QString fixed = AnsiBufToStr(kCodePageAnsi, gFixedIssuerPassword);
        m_ui->Ed_SPass1->setText(fixed);
        m_ui->Ed_SPass2->setText(fixed);
        m_ui->Ed_SPass1->setEnabled(false);
        m_ui->Ed_SPass2->setEnabled(false);
    }
}

bool TFormContinue::GetUserListData(QString& message)
{
    m_panel0->clear();
    const bool ok = GetContinueListData(m_searchText, m_rows, message, [this](int count) {
        if (count % 100 == 0) {
            QApplication::processEvents();
        }
        SetScreenCursor(Qt::WaitCursor);
        if (isVisible()) {
            m_panel1->setText(QString::number(count) + QStringLiteral("件取得中..."));
        }
    });
    m_panel1->clear();
    m_model->Reset();
    m_panel0->setText(QString::number(m_rows.size()) + QStringLiteral("件"));
    if (!m_rows.empty()) {
        SetSelectControls(false, true);
    }
    return ok;
}

void TFormContinue::Btn_FindClick()
{
    QString message;
    {
        const auto busy = BusyCursor();
        setEnabled(false);
        m_searchText = m_ui->Ed_KavUserName->text();
        if (GetUserListData(message)) {
            message.clear();
        }
        setEnabled(true);
    }
    ShowCardError(message);
}

void TFormContinue::SetSelectControls(bool selectAll, bool deselectAll)
{
    m_selectAll->setEnabled(selectAll);
    m_ui->Btn_SelectAll->setEnabled(selectAll);
    m_deselectAll->setEnabled(deselectAll);
    m_ui->Btn_DeSelectAll->setEnabled(deselectAll);
}

void TFormContinue::UpdateSelectControls()
{
    const bool anyTicked = std::any_of(m_rows.begin(), m_rows.end(), [](const auto& r) { return r.FChecked; });
    const bool anyUnticked = std::any_of(m_rows.begin(), m_rows.end(), [](const auto& r) { return !r.FChecked; });
    SetSelectControls(anyUnticked, anyTicked);
}

void TFormContinue::SelectAll(bool ticked)
{
    for (TContinueDataItem& row : m_rows) {
        row.FChecked = ticked;
    }
    m_model->AllChanged();
    SetSelectControls(!ticked, ticked);
}

void TFormContinue::SortByColumn(int column)
{
    m_model->layoutAboutToBeChanged();
    SortContinueList(m_rows, m_sort, column);
    m_model->layoutChanged();
}

bool TFormContinue::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->ListView_Continue && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            for (const QModelIndex& index : m_ui->ListView_Continue->selectionModel()->selectedRows()) {
                TContinueDataItem& row = m_rows[std::size_t(index.row())];
                row.FChecked = !row.FChecked;
            }
            m_model->AllChanged();
            return true;
        }
        if (key->matches(QKeySequence::SelectAll) && !m_rows.empty()) {
            SelectAll(true);
            return true;
        }
    }
    return KavDialog::eventFilter(watched, event);
}

bool TFormContinue::CheckPassword(QString& message)
{
    const auto fail = [&message](QLineEdit* edit, const QString& text) {
        edit->setFocus();
        message = text;
        return false;
    };
    QString text;
    if (!CheckIssuerPassword(m_ui->Ed_SPass1->text(), text)) {
        return fail(m_ui->Ed_SPass1, text);
    }
    if (!CheckIssuerConfirmPassword(m_ui->Ed_SPass1->text(), m_ui->Ed_SPass2->text(), text)) {
        return fail(m_ui->Ed_SPass2, text);
    }
    if (!CheckOwnerPassword(m_ui->Ed_HPass1->text(), text)) {
        return fail(m_ui->Ed_HPass1, text);
    }
    if (!CheckOwnerConfirmPassword(m_ui->Ed_HPass1->text(), m_ui->Ed_HPass2->text(), text)) {
        return fail(m_ui->Ed_HPass2, text);
    }
    m_buffers.Clear();
    if (!StrToAnsiBuf(kCodePageAnsi, m_buffers.currentIssuer, m_ui->Ed_SPass1->text())) {
        return fail(m_ui->Ed_SPass1, UnicodeCharMessage(QStringLiteral("発行者パスワード")));
    }
    if (!StrToAnsiBuf(kCodePageAnsi, m_buffers.owner, m_ui->Ed_HPass1->text())) {
        return fail(m_ui->Ed_HPass1, UnicodeCharMessage(QStringLiteral("所有者パスワード")));
    }
    KeptPasswords(PasswordDialog::Continue) = m_buffers;
    return true;
}

void TFormContinue::ErrorEnding(const QString& message)
{
    m_model->AllChanged();
    CloseWaitForm();
    setEnabled(true);
    ShowCardError(message);
    gUserIssueStatus = issue_state::kNone;
    m_buffers.Clear();
    CloseKey();
}

bool TFormContinue::RecordUnrecorded()
{
    gUserIssueStatus = issue_state::kFirst;
    QString message;
    if (!RecordContinueIssue(*m_unrecorded, message)) {
        ErrorEnding(message);  // still unrecorded: said again
        return false;
    }
    // The register now shows the card: its row is issued.
    for (int r = 0; r < int(m_rows.size()); ++r) {
        if (m_rows[std::size_t(r)].FKavUserName == m_unrecordedUser) {
            m_rows[std::size_t(r)].FSerialNo = m_unrecorded->serial;
            m_model->RowChanged(r);
        }
    }
    m_unrecorded.reset();
    if (!message.isEmpty()) {
        ErrorEnding(message);
        return false;
    }
    return true;
}

void TFormContinue::Btn_IssueClick()
{
    const auto busy = BusyCursor();
    bool first = true;
    if (m_unrecorded) {
        if (!RecordUnrecorded()) {
            return;
        }
        first = false;
    }
    std::vector<int> toIssue;
    for (int r = 0; r < int(m_rows.size()); ++r) {
        if (m_rows[std::size_t(r)].FChecked && m_rows[std::size_t(r)].FSerialNo.trimmed().isEmpty()) {
            toIssue.push_back(r);
        }
    }
    if (toIssue.empty() && !first) {
        IssuedEnding();
        return;
    }
    if (toIssue.empty()) {
        ErrorEnding(QStringLiteral("認証キー発行を行うユーザーを選択してください。"));
        return;
    }
    QString message;
    if (!CheckPassword(message)) {
        ErrorEnding(message);
        return;
    }
    setEnabled(false);
    ShowWaitForm(QStringLiteral("処理中です..."));
    gUserIssueStatus = issue_state::kFirst;
    QTableView* list = m_ui->ListView_Continue;
    list->setFocus();
    for (const int r : toIssue) {
        TContinueDataItem& row = m_rows[std::size_t(r)];
        list->selectRow(r);
        list->scrollTo(m_model->index(r, 0), QAbstractItemView::PositionAtCenter);
        QApplication::processEvents();
        QString prompt = row.FKavUserName + QStringLiteral(" の発行を行います。認証キーを挿入してOKを押してください。");
        if (!first) {
            QApplication::beep();
            prompt = QStringLiteral("認証キーに発行しました。\r\n\r\n") + prompt;
        }
        first = false;
        if (ShowMessageBox(QString::fromLatin1(kKeydeskTitle), prompt, MsgIcon::Information, MsgOk | MsgCancel) !=
            MsgOk) {
            ErrorEnding(QStringLiteral("中止しました。"));
            return;
        }
        if (FormWait != nullptr) {
            FormWait->raise();
        }
        QString serial;
        const bool issued =
            ContinueIssueKey(row.FKavUserName, m_buffers.currentIssuer, m_buffers.owner, serial, message, m_unrecorded);
        if (m_unrecorded) {
            m_unrecordedUser = row.FKavUserName;
        }
        if (!serial.isEmpty()) {
            row.FSerialNo = serial;
            m_model->RowChanged(r);
        }
        if (!issued) {
            ErrorEnding(message);
            return;
        }
    }
    IssuedEnding();
}

void TFormContinue::IssuedEnding()
{
    m_model->AllChanged();
    CloseWaitForm();
    setEnabled(true);
    gUserIssueStatus = issue_state::kNone;
    m_buffers.Clear();
    CloseKey();
    ShowCardInfo(QStringLiteral("認証キーに発行しました。"));
}

}  // namespace kav
