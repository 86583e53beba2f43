// The main window's commands that open the property dialog, each on the
// command road: new user, update, show (also a double click on a row), copy,
// issue/update/delete on the card, invalidate and write to the card.
#include "app/ui/main_window/main_window.h"

#include "app/command_table.h"
#include "app/ui/property/property_form.h"
#include "app/ui/user_list_view.h"
#include "card/records/kav_card_state.h"
#include "card/ui/remote_form.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/kav_dialog.h"
#include "core/ui_qt/message_owner.h"
#include "core/users/kav_row_fill.h"
#include "ui_main_window.h"


namespace kav {
namespace {

const QString kMainWindowPropertyTitle = QString::fromLatin1(kKeydeskTitle);
const QString kNoFingerprintCard = QStringLiteral(
    "指紋認証機能に未対応の認証キーに発行しようとしています。この認証キーを使用する場合は発行データの指紋認証機能をオフにして"
    "ください。");

}  // namespace

void TFormStavoMain::SetUpPropertyCommands()
{
    Ui::TFormStavoMain& ui = *m_ui;
    const std::pair<QAction*, void (TFormStavoMain::*)()> commands[] = {
        {ui.MU_UserNew, &TFormStavoMain::MU_UserNewClick}, {ui.MU_Update, &TFormStavoMain::MU_UpdateClick},
        {ui.MU_Show, &TFormStavoMain::MU_ShowClick},       {ui.MU_Copy, &TFormStavoMain::MU_CopyClick},
        {ui.MK_Issue, &TFormStavoMain::MK_IssueClick},     {ui.MK_Invalid, &TFormStavoMain::MK_InvalidClick},
        {ui.MK_WriteToKey, &TFormStavoMain::MK_WriteToKeyClick},
    };
    for (const auto& [item, handler] : commands) {
        SetBuilt(item);
        connect(item, &QAction::triggered, this, handler);
    }
    connect(ui.ListView_Users, &QAbstractItemView::doubleClicked, this, &TFormStavoMain::ListView_UsersDblClick);
}

int TFormStavoMain::ShowPropertyForm(std::function<int(QString&)> writeAlongside)
{
    // Created by its command and freed when it closes.
    auto* form = new TFormProperty(this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->SetRemoteStarter([](char (&id)[17], QString& error) { return StartRemoteForm(id, error); });
    form->SetWriteAlongside(std::move(writeAlongside));
    CentreOnScreen(form);
    return form->exec();
}

bool TFormStavoMain::FingerprintCardMissing(bool remote)
{
    if (gUserRow.user_data.fingerprint != 1) {
        return false;
    }
    const bool sensor = remote ? gUserRow.user_data.cardKind == 2 : gCardKind == 2;
    if (!sensor) {
        ShowMessageBox(kMainWindowPropertyTitle, kNoFingerprintCard, MsgIcon::Error);
    }
    return !sensor;
}

void TFormStavoMain::MU_UserNewClick()
{
    RunCommandRoad(cmd::kUserNew, [this] { ShowPropertyForm(); });
}

void TFormStavoMain::MU_UpdateClick()
{
    RunCommandRoad(cmd::kUserUpdate, [this] { ShowPropertyForm(); }, [] {
        if (gUserIssueStatus != issue_state::kNone) {
            ShowMessageBox(kMainWindowPropertyTitle,
                           QStringLiteral("一度発行した認証キーを更新する場合は、メニュー [ 認証キー ] の [ 発行/更新/削除 ] "
                                          "から行ってください。"),
                           MsgIcon::Error);
            return false;
        }
        return true;
    });
}

void TFormStavoMain::MU_ShowClick()
{
    RunCommandRoad(cmd::kUserShow, [this] { ShowPropertyForm(); });
}

void TFormStavoMain::ListView_UsersDblClick()
{
    if (SelectedRow() >= 0 && m_ui->MU_Show->isEnabled()) {
        MU_ShowClick();
    }
}

void TFormStavoMain::MU_CopyClick()
{
    RunCommandRoad(cmd::kUserCopy, [this] { ShowPropertyForm(); }, [] {
        gUserIssueStatus = issue_state::kNone;
        return true;
    });
}

void TFormStavoMain::MK_IssueClick()
{
    SetCommandCode(cmd::kKeyIssue);
    if (!PrepareCommand()) {
        return;
    }
    const int row = SelectedRow();
    if (gRemoteMode && row >= 0 && m_list.Get(row).SerialNo().trimmed().isEmpty()) {
        ShowMessageBox(kMainWindowPropertyTitle, QStringLiteral("シリアル番号の存在しないデータをリモート更新で発行することはできません。"),
                       MsgIcon::Error);
        return;
    }
    if (!CheckBeforeCommand() || !LoadSelectedUser(QString()) || FingerprintCardMissing(gRemoteMode)) {
        RefreshAfterCommand();
        return;
    }
    gUserIssueStatus = gRemoteMode                              ? issue_state::kPending
                       : gUserIssueStatus != issue_state::kNone ? issue_state::kIssued
                                                                : issue_state::kFirst;
    ShowPropertyForm();
    SetMessageOwner(this);
    RefreshAfterCommand();
}

void TFormStavoMain::MK_InvalidClick()
{
    gInvalidateMode = true;
    RunCommandRoad(cmd::kKeyInvalidate, [this] { ShowPropertyForm(); }, [] {
        gUserIssueStatus = issue_state::kPending;
        return true;
    });
    gInvalidateMode = false;
}

void TFormStavoMain::MK_WriteToKeyClick()
{
    SetCommandCode(cmd::kWriteToKey);
    if (!PrepareCommand()) {
        return;
    }
    const auto steps = [this] {
        if (!CheckBeforeCommand()) {
            return;
        }
        if (gUserRow.user_data.fingerprint == 1 && gCardKind != 2) {
            ShowMessageBox(kMainWindowPropertyTitle, kNoFingerprintCard, MsgIcon::Error);
            return;
        }
        const bool hasAreas = GetAreaSetState(gUserRow) != 0;
        if (gUserIssueStatus == issue_state::kNone && hasAreas) {
            gUserIssueStatus = issue_state::kFirst;
        }
        if (!hasAreas && (gUserIssueStatus == issue_state::kNone || gUserIssueStatus == issue_state::kIssued) &&
            (gDfInf1.issuedBits & 0x1FF) == 0) {
            ShowMessageBox(kMainWindowPropertyTitle, QStringLiteral("未発行の認証キーに未発行のデータを書き出し発行することはできません。"),
                           MsgIcon::Error);
            return;
        }
        if (ShowMessageBox(kMainWindowPropertyTitle,
                           QStringLiteral("書き出し発行では、認証キーに現在発行されているエリアをすべて削除して、DBのデータで"
                                          "再度発行します。\r\n書き出し発行画面を表示しますか？"),
                           MsgIcon::Warning, MsgYes | MsgNo, MsgNo) != MsgYes) {
            return;
        }
        ShowPropertyForm();
        SetMessageOwner(this);
    };
    steps();
    RefreshAfterCommand();
}

}  // namespace kav
