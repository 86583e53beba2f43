// The main window's user commands outside the property dialog: renaming
// (211), deleting the selected user (204), bulk deletion (209), the area
// names (309), the remote-mode switch and the settings dialog.
#include "app/ui/main_window/main_window.h"

#include "app/ui/property/area_name_form.h"
#include "app/ui/chg_kav_name_form.h"
#include "app/ui/delete_form.h"
#include "app/ui/event_watcher.h"
#include "app/ui/settings_form.h"
#include "app/ui/user_list_model.h"
#include "app/ui/user_list_view.h"
#include "core/current_user/kav_current_user.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/kav_dialog.h"
#include "core/ui_qt/message_owner.h"
#include "core/state/named_codes.h"
#include "core/users/kav_user_admin.h"
#include "ui_main_window.h"

#include <QLabel>

namespace kav {
namespace {

const QString kMainWindowUsersTitle = QString::fromUtf8(kKeydeskTitle);
const QString kPendingRemote = QStringLiteral(
    "\r\n未確定のリモート更新データを取り消す場合は、メニュー [ リモート更新 ] の [ リモート更新データを取り消す ] "
    "から実行してください。");

bool AskOkCancelWarning(const QString& text)
{
    return ShowMessageBox(kMainWindowUsersTitle, text, MsgIcon::Warning, MsgOk | MsgCancel, MsgCancel) == MsgOk;
}

int ExecCentred(QDialog* dialog)
{
    CentreOnScreen(dialog);
    return dialog->exec();
}

}  // namespace

void TFormStavoMain::SetUpUserCommands()
{
    Ui::TFormStavoMain& ui = *m_ui;
    for (QAction* built : {ui.MU_ChangeUserName, ui.MU_Delete, ui.MU_MultiDelete, ui.MK_AreaName, ui.MR_RemoteOn,
                           ui.MO_Settings}) {
        SetBuilt(built);
    }
    ui.MO_Settings->setEnabled(true);
    connect(ui.MU_ChangeUserName, &QAction::triggered, this, &TFormStavoMain::OnChangeUserName);
    connect(ui.MU_Delete, &QAction::triggered, this, &TFormStavoMain::DeleteSelectedUser);
    connect(ui.MU_MultiDelete, &QAction::triggered, this, &TFormStavoMain::OnMultiDelete);
    connect(ui.MK_AreaName, &QAction::triggered, this, &TFormStavoMain::OnAreaName);
    connect(ui.MR_RemoteOn, &QAction::triggered, this, &TFormStavoMain::OnRemoteOn);
    connect(ui.MO_Settings, &QAction::triggered, this, &TFormStavoMain::OnSettings);
    // Leaving the list updates the items as opening a menu does.
    new EventWatcher(ui.ListView_Users, [this](QEvent* event) {
        if (event->type() == QEvent::FocusOut) {
            OnSelectionChanged();
        }
        return false;
    });
}

void TFormStavoMain::OnChangeUserName()
{
    SetCommandCode(cmd::kChangeUserName);
    if (!PrepareCommand()) {
        return;
    }
    if (gUserIssueStatus == issue_state::kPending) {
        ShowError(kMainWindowUsersTitle, QStringLiteral("リモート更新が完了していない状態でKavユーザー名を変更することはできません。"));
        return;
    }
    // The rows of a failed remote update are not renamed by the database layer.
    if (gUserIssueStatus == issue_state::kFailed) {
        ShowError(kMainWindowUsersTitle, QStringLiteral("リモート更新に失敗した状態でKavユーザー名を変更することはできません。"));
        return;
    }
    const int row = SelectedRow();
    if (CheckBeforeCommand() && row >= 0) {
        if (!m_formChgKavName) {
            m_formChgKavName = new TFormChgKavName(this);
        }
        const QString oldName = m_list.Get(row).UserName();
        m_formChgKavName->SetOldKavUserName(oldName);
        if (ExecCentred(m_formChgKavName) == QDialog::Accepted) {
            const int listed = m_list.IndexOf(oldName);
            if (listed >= 0) {
                TDataListItem item = m_list.Get(listed);
                item.texts[ColUserName] = m_formChgKavName->NewKavUserName();
                m_list.Put(listed, std::move(item));
                m_ui->ListView_Users->viewport()->update();
            }
        }
        SetMessageOwner(this);
    }
    RefreshAfterCommand();
}

void TFormStavoMain::DeleteSelectedUser()
{
    SetCommandCode(cmd::kUserDelete);
    const auto busy = BusyCursor();
    // Without a selected row this says so.
    if (!LoadSelectedUser(QString())) {
        return;
    }
    const int row = SelectedRow();
    if (gUserIssueStatus == issue_state::kPending) {
        ShowError(kMainWindowUsersTitle, QStringLiteral("リモート更新が完了していないため削除できません。") + kPendingRemote);
        return;
    }
    const QString name = m_list.Get(row).UserName();
    QString message;
    if (ReadCurrentUser(name, message) != kDbOk) {
        ShowError(kMainWindowUsersTitle, message);
        return;
    }
    bool hasArea = false;
    for (const TKavAreaSlot& slot : gUserRow.areas) {
        hasArea = hasArea || slot.auto_ != 0;
    }
    if (gUserRow.key_status != key_state::kNone && hasArea) {
        if (!gUserForceDelete) {
            ShowError(kMainWindowUsersTitle, QStringLiteral("発行済みのユーザーは削除できません。"));
            return;
        }
        if (!AskOkCancelWarning(QStringLiteral("発行エリアが存在しますが、このまま削除しますか？")) ||
            !AskOkCancelWarning(QStringLiteral(
                "認証キーのすべての発行エリアを削除せずにユーザーの削除を行いますと、認証キーのエリアが発行されたままと"
                "なります。\r\n\r\n(認証キーを紛失した場合を除き、認証キーのエリアを削除してからユーザーの削除を行う必要"
                "があります)\r\n\r\nそれでもよろしいですか？"))) {
            return;
        }
    }
    if (!AskOkCancelWarning(QStringLiteral("削除してよろしいですか？"))) {
        return;
    }
    const int rc = DeleteKavUser(gUserRow, message);
    if (rc != kDbOk) {
        QString text;
        GetDBResultText(rc, QString(), message, text);
        ShowError(kMainWindowUsersTitle, text.isEmpty() ? message : text);
        return;
    }
    // The row goes from the list without a reload.
    m_ui->ListView_Users->clearSelection();
    m_list.Delete(m_list.IndexOf(name));
    m_model->Reset();
    SetCountText();
    OnSelectionChanged();
}

void TFormStavoMain::OnMultiDelete()
{
    SetCommandCode(cmd::kUserMultiDelete);
    if (!PrepareCommand()) {
        return;
    }
    TFormDelete form(this);
    QString message;
    const bool loaded = ReadBehindWaitForm([&] { return form.GetUserListData(message); });
    if (loaded && CheckBeforeCommand()) {
        ExecCentred(&form);
        SetMessageOwner(this);
    }
    if (!message.isEmpty()) {
        ShowError(kMainWindowUsersTitle, message);
    }
    RefreshAfterCommand();
}

void TFormStavoMain::OnAreaName()
{
    SetCommandCode(cmd::kAreaName);
    if (!m_formAreaName) {
        m_formAreaName = new TFormAreaName(this);
    }
    ExecCentred(m_formAreaName);
    SetMessageOwner(this);
}

void TFormStavoMain::ShowIssueMode()
{
    QLabel* label = m_ui->Lab_IssueMode;
    if (!m_ui->MR_RemoteOn->isChecked()) {
        label->setText(QStringLiteral("通常 "));
        label->setStyleSheet(QStringLiteral("color: blue;"));
        return;
    }
    label->setText(gRemoteStandAlone ? QStringLiteral("リモート更新（スタンドアローン） ")
                                     : QStringLiteral("リモート更新 "));
    label->setStyleSheet(QStringLiteral("color: red;"));
}

void TFormStavoMain::OnRemoteOn()
{
    const bool remote = m_ui->MR_RemoteOn->isChecked();
    // "無効化(&N)..." follows the switch: only in remote mode, only for an issued row.
    OnSelectionChanged();
    SetItemEnabled(m_ui->MR_RovexImport, remote);
    ShowIssueMode();
}

void TFormStavoMain::OnSettings()
{
    if (!m_formSettings) {
        m_formSettings = new TFormSettings(this);
    }
    m_formSettings->SetShownCount(UserCountFromCaption(m_ui->MS_ShowCount_Limit->text()));
    if (ExecCentred(m_formSettings) == QDialog::Accepted) {
        int count = 0;
        m_formSettings->SetSettingData(count);
        count = EffectiveUserCount(count);
        m_ui->MS_ShowCount_Limit->setText(QString::number(count));
        m_options.showUserCount = count;
        if (m_ui->MR_RemoteOn->isChecked()) {
            ShowIssueMode();
        }
    }
    SetMessageOwner(this);
}

}  // namespace kav
