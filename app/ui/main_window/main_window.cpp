#include "app/ui/main_window/main_window.h"

#include "app/ui/kav_edit.h"
#include "app/ui/startup/startup_dialogs.h"
#include "app/ui/user_list_model.h"
#include "app/ui/user_list_view.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/center_dialog_hook.h"
#include "core/ui_qt/kav_dialog.h"
#include "core/ui_qt/list_columns.h"
#include "core/ui_qt/message_owner.h"
#include "ui_main_window.h"

#include <QActionGroup>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>

namespace kav {

namespace {

const QString kTitle = QString::fromLatin1(kKeydeskTitle);

}  // namespace

TFormStavoMain::TFormStavoMain(QWidget* parent) : QMainWindow(parent), m_ui(std::make_unique<Ui::TFormStavoMain>())
{
    m_ui->setupUi(this);
    m_model = new UserListModel(m_list, this);
    m_ui->ListView_Users->setModel(m_model);
    SetUpMenus();
    SetUpCardCommands();
    SetUpRemoteMenus();
    m_formInit = new TFormInit(this);
    m_formPwForce = new TFormPWForce(this);
    m_formVersion = new TFormVersion(this);
    SetUpUserCommands();

    DetectOsVersion();
    m_optionKeyFound = ReadMainOptions(m_options);
    if (!m_optionKeyFound) {
        ShowMessageBox(kTitle,
                       QStringLiteral("Kav Keydeskの設定情報が存在しません。アプリケーションを再インストールして"
                                      "情報を取得してください。"),
                       MsgIcon::Error);
        return;
    }
    gExcludeExtRegList = m_options.excludeExtFile.split(u',', Qt::SkipEmptyParts);
    gExcludeExtRegList.sort();
    gExcludeExtRegList.removeDuplicates();
    gRemoteStandAlone = m_options.remoteStandAlone;
    gEmgPasswordMultiDate = m_options.emgPasswordMultiDate;
    gShowPassword = m_options.showPassword;
    gUserForceDelete = false;
    m_centring = new CenterDialogHook(true, this);
    SetUpStatusBar();
    SetUpPathField();
    m_savedWidths.fill(0);
    // The column widths follow the list's width once the window is laid out (first showing).
}

TFormStavoMain::~TFormStavoMain() = default;

QAction* TFormStavoMain::Item(const char* objectName) const
{
    return findChild<QAction*>(QString::fromLatin1(objectName));
}

QString TFormStavoMain::StatusPanelText(int panel) const
{
    if (panel == 0 && m_panel0) {
        return m_panel0->text();
    }
    if (panel == 1 && m_panel1) {
        return m_panel1->text();
    }
    return {};
}

void TFormStavoMain::SetBuilt(QAction* action)
{
    m_built.insert(action);
}

void TFormStavoMain::SetItemEnabled(QAction* action, bool enabled)
{
    // An item whose command is not part of this build stays disabled.
    action->setEnabled(enabled && m_built.contains(action));
}

void TFormStavoMain::SetUpMenus()
{
    Ui::TFormStavoMain& ui = *m_ui;
    for (QAction* action : findChildren<QAction*>()) {
        if (!action->objectName().isEmpty()) {
            action->setEnabled(false);
        }
    }
    for (QAction* built :
         {ui.MF_LogSettings, ui.MF_Exit, ui.MS_ShowCount_All, ui.MS_ShowCount_Limit, ui.MS_UpdateListOnlyPress,
          ui.MS_ShowDBName, ui.MS_NoBackUpMsg, ui.MS_ShowPass, ui.MO_Version}) {
        SetBuilt(built);
        built->setEnabled(true);
    }
    ui.Menu_User->setEnabled(false);
    ui.Menu_Key->setEnabled(false);
    ui.Menu_Remote->setEnabled(false);
    ui.MF_CSV->setEnabled(false);

    m_rowCommandItems = {ui.MU_ChangeUserName, ui.MU_Update, ui.MU_Delete,    ui.MU_Show, ui.MU_Copy,
                         ui.MK_WriteToKey,     ui.MK_Issue,  ui.MK_SpareCard, nullptr,    ui.MK_Invalid};
    ui.MK_PassChange->setEnabled(false);

    auto* countGroup = new QActionGroup(this);
    countGroup->addAction(ui.MS_ShowCount_All);
    countGroup->addAction(ui.MS_ShowCount_Limit);
    ui.MS_ShowCount_Limit->setChecked(true);

    connect(ui.MF_Exit, &QAction::triggered, this, &QWidget::close);
    connect(ui.MF_LogSettings, &QAction::triggered, this, &TFormStavoMain::ChangeDatabase);
    connect(ui.MS_ShowCount_All, &QAction::triggered, this, &TFormStavoMain::OnShowCountAll);
    connect(ui.MS_ShowCount_Limit, &QAction::triggered, this, &TFormStavoMain::OnShowCountLimit);
    connect(ui.MS_ShowDBName, &QAction::triggered, this, &TFormStavoMain::OnShowDBName);
    connect(ui.MS_NoBackUpMsg, &QAction::triggered, this, [this](bool checked) { m_options.dbBackupMsg = !checked; });
    connect(ui.MS_ShowPass, &QAction::triggered, this, [this](bool checked) {
        // The dialogs read the global; the option goes back to the registry at exit.
        m_options.showPassword = checked;
        gShowPassword = checked;
    });
    connect(ui.MS_UpdateListOnlyPress, &QAction::triggered, this,
            [this](bool checked) { m_options.updateListOnlyPress = checked; });
    connect(ui.MO_Version, &QAction::triggered, this, &TFormStavoMain::OnVersion);
    SetUpLogonCommands();

    connect(ui.Btn_Find, &QPushButton::clicked, this, &TFormStavoMain::Search);
    connect(ui.Btn_FindClear, &QPushButton::clicked, this, [this] {
        m_ui->Ed_UserName->clear();
        m_ui->Ed_SerialNo->clear();
    });
    for (KavEdit* edit : {ui.Ed_UserName, ui.Ed_SerialNo}) {
        connect(edit, &QLineEdit::returnPressed, ui.Btn_Find, &QPushButton::click);
    }
    InstallEditFocusColour(ui.Ed_UserName);
    InstallEditFocusColour(ui.Ed_SerialNo);
    ui.Ed_UserName->SetUnitLimit(20);
    ui.Ed_SerialNo->SetUnitLimit(16);
    ui.Ed_SerialNo->SetTag(kEditTagHalfWidthOnly);
    ui.Ed_SerialNo->SetInputMethodDisabled(true);

    UserListView* view = ui.ListView_Users;
    // The columns keep their shares of the list's width; a cut cell shows its text as tooltip.
    FitColumnsToContents(view, ListRoom::KeepWidths);
    connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, &TFormStavoMain::SortByColumn);
    connect(view, &UserListView::HeaderContextMenuRequested, this, &TFormStavoMain::ShowColumnMenu);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFormStavoMain::OnSelectionChanged);
    for (QMenu* menu : {ui.Menu_File, ui.Menu_User, ui.Menu_Key, ui.Menu_Remote}) {
        connect(menu, &QMenu::aboutToShow, this, &TFormStavoMain::OnSelectionChanged);
    }

    SetUpPropertyCommands();
    SetUpCsvCommands();

    m_columnMenu = new QMenu(this);
    m_columnMenu->setObjectName(QStringLiteral("Pm_DispChange"));
    for (int c = 0; c < kUserListColumnCount; ++c) {
        QAction* item = m_columnMenu->addAction(UserListColumnCaption(c));
        item->setObjectName(QStringLiteral("MC_Column%1").arg(c));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, c] { ToggleColumn(c); });
    }
}

void TFormStavoMain::SetUpStatusBar()
{
    QStatusBar* bar = m_ui->StatusBar_Main;
    bar->setSizeGripEnabled(false);
    m_panel0 = new QLabel(bar);
    m_panel0->setObjectName(QStringLiteral("StatusBar_Panel0"));
    m_panel1 = new QLabel(bar);
    m_panel1->setObjectName(QStringLiteral("StatusBar_Panel1"));
    m_pathField = new KavEdit(bar);
    m_pathField->setObjectName(QStringLiteral("Ed_StatusBar"));
    m_pathField->setReadOnly(true);
    m_pathField->setFrame(false);
    m_pathField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pathField->setFocusPolicy(Qt::ClickFocus);
    m_pathField->setToolTipDuration(10000);
    QPalette p = m_pathField->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Button));
    m_pathField->setPalette(p);
    bar->setMinimumHeight(m_pathField->sizeHint().height());
    bar->installEventFilter(this);
    // The panels keep the widths of the window as created; only the path
    // field follows the bar's width.
    m_statusLayout = ComputeStatusBarLayout(width());
    LayOutStatusBar();
}

void TFormStavoMain::LayOutStatusBar()
{
    QStatusBar* bar = m_ui->StatusBar_Main;
    const StatusBarLayout& layout = m_statusLayout;
    m_panel0->setGeometry(0, 0, layout.panel0, bar->height());
    m_panel1->setGeometry(layout.panel0, 0, layout.panel1, bar->height());
    m_pathField->setGeometry(layout.fieldLeft, layout.fieldTop,
                             std::max(0, PathFieldWidth(bar->width(), layout.panel0, layout.panel1)),
                             std::max(0, bar->height() - layout.fieldTop));
    // Keep the end of the path in view, then restore the selection.
    const int start = m_pathField->selectionStart();
    const int length = static_cast<int>(m_pathField->selectedText().size());
    ElidePathField();
    if (start >= 0 && length > 0) {
        m_pathField->setSelection(start, length);
    }
}

void TFormStavoMain::ElidePathField()
{
    // A path longer than the field loses its beginning to "…", never half
    // a glyph; the hints show it whole.
    constexpr int kTextMargins = 2 * 2 + 2;  // the edit's own margins and its caret
    const int room = std::max(0, m_pathField->contentsRect().width() - kTextMargins);
    m_pathField->setText(m_pathField->fontMetrics().elidedText(m_fieldPath, Qt::ElideLeft, room));
    m_pathField->end(false);
}

bool TFormStavoMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->StatusBar_Main && event->type() == QEvent::Resize) {
        LayOutStatusBar();
    }
    if (watched == m_ui->ListView_Users && event->type() == QEvent::Resize) {
        FollowListWidth();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormStavoMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!m_shown && m_optionKeyFound) {
        m_shown = true;
        SizeFromLayout();
        // Opened once the window is on screen, so that the initial-settings
        // dialog and messages have their owner.
        QTimer::singleShot(0, this, &TFormStavoMain::FirstShow);
    }
}

void TFormStavoMain::ShowPathInField()
{
    m_fieldPath = m_options.dbFile;
    m_pathField->setToolTip(m_fieldPath);
    m_pathField->SetWholeText(m_fieldPath);
    ElidePathField();
}

void TFormStavoMain::ApplyCountMenu()
{
    m_options.showUserCount = EffectiveUserCount(m_options.showUserCount);
    m_ui->MS_NoBackUpMsg->setChecked(!m_options.dbBackupMsg);
    m_ui->MS_ShowCount_Limit->setText(QString::number(m_options.showUserCount));
    if (m_options.showMaxCount) {
        m_ui->MS_ShowCount_All->setChecked(false);
        OnShowCountAll();
    } else {
        m_ui->MS_ShowCount_Limit->setChecked(false);
        OnShowCountLimit();
    }
}

void TFormStavoMain::OnShowCountAll()
{
    m_ui->MS_ShowCount_All->setChecked(true);
    m_options.showMaxCount = true;
}

void TFormStavoMain::OnShowCountLimit()
{
    m_ui->MS_ShowCount_Limit->setChecked(true);
    m_options.showMaxCount = false;
    m_options.showUserCount = UserCountFromCaption(m_ui->MS_ShowCount_Limit->text());
}

void TFormStavoMain::OnShowDBName()
{
    if (m_ui->MS_ShowDBName->isChecked()) {
        ShowPathInField();
        m_options.showDBName = true;
    } else {
        m_fieldPath.clear();
        m_pathField->clear();
        m_pathField->SetWholeText(QString());
        m_pathField->setToolTip(QString());
        m_options.showDBName = false;
    }
}

}  // namespace kav
