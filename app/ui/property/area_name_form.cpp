#include "app/ui/property/area_name_form.h"

#include "app/property/area_name_rules.h"
#include "core/db/kav_db_area_names.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/list_columns.h"
#include "core/users/kav_area_catalogue.h"
#include "ui_area_name_form.h"

#include <QEvent>
#include <QTimer>

namespace kav {
namespace {

const QString kTitle = QString::fromUtf8(kKeydeskTitle);

}  // namespace

TFormAreaName::TFormAreaName(QWidget* parent) : KavDialog(parent), m_ui(std::make_unique<Ui::TFormAreaName>())
{
    m_ui->setupUi(this);
    m_ui->Ed_SubCode->setAttribute(Qt::WA_InputMethodEnabled, false);
    FitColumnsToContents(m_ui->ListView_AreaName);
    m_ui->Ed_AreaName->installEventFilter(this);
    m_ui->Ed_SubCode->installEventFilter(this);
    connect(m_ui->Btn_Entry, &QPushButton::clicked, this, &TFormAreaName::AddName);
    connect(m_ui->Btn_Delete, &QPushButton::clicked, this, &TFormAreaName::DeleteName);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->ListView_AreaName, &QTreeWidget::itemSelectionChanged, this, &TFormAreaName::OnSelectionChanged);
}

TFormAreaName::~TFormAreaName() = default;

bool TFormAreaName::UseSubcode() const
{
    return gSettings.stored.registerSubcode == 1;
}

void TFormAreaName::Opened()
{
    m_ui->Ed_AreaName->clear();
    m_ui->Ed_SubCode->clear();
    m_ui->Btn_Delete->setEnabled(false);
    // The disabled edit shows the button-face colour (the dialogs' focus-colour rule).
    m_ui->Ed_SubCode->setEnabled(UseSubcode());
    FillList();
    QTimer::singleShot(0, m_ui->Ed_AreaName, qOverload<>(&QWidget::setFocus));
}

void TFormAreaName::FillList()
{
    QTreeWidget* list = m_ui->ListView_AreaName;
    const QSignalBlocker block(list);
    list->clear();
    m_selected = -1;
    QList<QTreeWidgetItem*> items;
    items.reserve(gAreaNameList.Count());
    for (int i = 0; i < gAreaNameList.Count(); ++i) {
        const TKavAreaNameRow& row = gAreaNameList.Row(i);
        items << new QTreeWidgetItem(
            QStringList{AnsiBufToStr(kCodePageAnsi, row.areaname), AnsiBufToStr(kCodePageAnsi, row.subcode)});
    }
    list->addTopLevelItems(items);
}

void TFormAreaName::OnSelectionChanged()
{
    QTreeWidget* list = m_ui->ListView_AreaName;
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    m_selected = selected.isEmpty() ? -1 : list->indexOfTopLevelItem(selected.first());
    if (m_selected >= 0) {
        m_ui->Ed_AreaName->setText(selected.first()->text(0));
        if (UseSubcode()) {
            m_ui->Ed_SubCode->setText(selected.first()->text(1));
        }
    }
    UpdateDeleteButton();
}

void TFormAreaName::UpdateDeleteButton()
{
    const bool editFocused = m_ui->Ed_AreaName->hasFocus() || m_ui->Ed_SubCode->hasFocus();
    m_ui->Btn_Delete->setEnabled(m_selected >= 0 && !editFocused);
}

bool TFormAreaName::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        m_ui->Btn_Delete->setEnabled(false);
    } else if (event->type() == QEvent::FocusOut) {
        m_ui->Btn_Delete->setEnabled(m_selected >= 0);
    }
    return KavDialog::eventFilter(watched, event);
}

bool TFormAreaName::Reload()
{
    QString message;
    const bool ok = LoadAreaNameList(message);
    FillList();
    if (!ok) {
        ShowError(kTitle, message);
    }
    return ok;
}

void TFormAreaName::AddName()
{
    const auto busy = BusyCursor();
    QString name = m_ui->Ed_AreaName->text();
    QString subcode = m_ui->Ed_SubCode->text();
    TKavAreaNameRow row;
    const AreaNameCheck check = CheckAreaNameInput(
        name, subcode, UseSubcode(),
        [](const QString& question) {
            return ShowMessageBox(kTitle, question, MsgIcon::Information, MsgOk | MsgCancel) == MsgOk;
        },
        row);
    m_ui->Ed_AreaName->setText(name);
    if (UseSubcode()) {
        m_ui->Ed_SubCode->setText(subcode);
    }
    if (!check.ok) {
        if (QWidget* edit = findChild<QWidget*>(check.focus)) {
            edit->setFocus();
        }
        if (!check.message.isEmpty()) {
            ShowError(kTitle, check.message);
        }
        return;
    }
    if (gAreaNameList.Count() >= kMaxAreaNames) {
        ShowError(kTitle, QStringLiteral("エリア名称をこれ以上追加できません。"));
        return;
    }
    QString message;
    const int rc = UpdateAreaNameTable(row, 1, message);
    if (rc != 0) {
        ShowError(kTitle, AreaNameResultText(rc, message));
        return;
    }
    if (!Reload()) {
        return;
    }
    QTreeWidget* list = m_ui->ListView_AreaName;
    const QList<QTreeWidgetItem*> found = list->findItems(name, Qt::MatchExactly, 0);
    if (!found.isEmpty()) {
        list->setCurrentItem(found.first());
        list->scrollToItem(found.first());
        list->setFocus();
    }
}

void TFormAreaName::DeleteName()
{
    if (m_selected < 0 || m_selected >= gAreaNameList.Count()) {
        return;
    }
    const auto busy = BusyCursor();
    TKavAreaNameRow row;
    row.areaname_auto = gAreaNameList.Row(m_selected).areaname_auto;
    QString message;
    const int rc = UpdateAreaNameTable(row, 3, message);
    if (rc != 0) {
        ShowError(kTitle, AreaNameResultText(rc, message));
    } else {
        Reload();
    }
    if (m_ui->ListView_AreaName->topLevelItemCount() == 0 || m_selected < 0) {
        m_ui->Btn_Delete->setEnabled(false);
    }
}

}  // namespace kav
