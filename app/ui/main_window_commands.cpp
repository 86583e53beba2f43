// The common road of the menu commands: prepare (flags, completion text,
// the selected user's issue state), check (user read in full, card, pending
// remote updates, fixed logon groups) and refresh the list afterwards.
#include "app/ui/main_window.h"

#include "app/ui/user_list_model.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/text/kav_text.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_user_lookup.h"
#include "core/users/kav_user_records.h"
#include "core/ui/qt/busy_cursor.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QLabel>

namespace kav {
namespace {

const QString kTitle = QStringLiteral("Kav Keydesk");

void ShowError(const QString& text)
{
    if (!text.isEmpty()) {
        ShowMessageBox(kTitle, text, MsgIcon::Error);
    }
}

}  // namespace

void TFormStavoMain::SetCommandCode(int16_t code)
{
    CommandCode = code;
}

QString TFormStavoMain::CurrentUserName() const
{
    return AnsiBufToStr(932, gUserRow.kav_username);
}

bool TFormStavoMain::LoadSelectedUser(const QString& userName)
{
    QString name = userName;
    if (name.isEmpty()) {
        const int row = SelectedRow();
        if (row < 0) {
            ShowError(QStringLiteral("ユーザーが選択されてないため処理を続行できません。"));
            return false;
        }
        name = m_list.Get(row).UserName();
    }
    char buffer[21] = {};
    if (!StrToAnsiBuf(932, buffer, name)) {
        ShowError(UnicodeCharMessage(QStringLiteral("Kavユーザー名")));
        return false;
    }
    QString message;
    uint16_t status = gUserIssueStatus;
    if (GetLatestIssueStatus(buffer, status, message) != kDbOk) {
        ShowError(message);
        return false;
    }
    gUserIssueStatus = status;
    return true;
}

bool TFormStavoMain::PrepareCommand()
{
    ClearCurrentUserRecords();
    gUserRowSaved = TKavUserRow{};
    const bool selected = SelectedRow() >= 0;
    m_prepared = PrepareCommandFlags(CommandCode, selected, m_ui->MR_RemoteOn->isChecked());
    gCompletionText = m_prepared.completionText;
    gRemoteMode = m_prepared.remoteMode;
    if (m_prepared.issueStatus) {
        gUserIssueStatus = *m_prepared.issueStatus;
    }
    if (m_prepared.loadSelectedUser) {
        if (!LoadSelectedUser(QString())) {
            return false;
        }
        if (CommandCode == cmd::kKeyIssue) {
            gUserIssueStatus = IssueStatusForFirstIssue(gUserIssueStatus);
        }
    }
    return true;
}

bool TFormStavoMain::CheckBeforeCommand()
{
    const auto busy = BusyCursor();
    bool ok = true;
    const auto refuse = [&ok](const QString& text) {
        ShowError(text);
        ok = false;
    };
    const QString pending = QStringLiteral(
        "\r\n未確定のリモート更新データを取り消す場合は、メニュー [ リモート更新 ] の [ リモート更新データを取り消す ] "
        "から実行してください。");
    if (gUserIssueStatus == 90) {
        if (CommandCode == cmd::kKeyIssue) {
            refuse(QStringLiteral("リモート更新が完了していないため発行作業を行うことができません。") + pending);
        } else if (CommandCode == cmd::kKeyInvalidate) {
            refuse(QStringLiteral("リモート更新が完了していないため無効化機能は使用できません。") + pending);
            m_prepared.refresh = false;
        } else if (CommandCode == cmd::kWriteToKey) {
            refuse(QStringLiteral("リモート更新が完了していないデータから書き出し発行を行うことはできません。") +
                   pending);
            m_prepared.refresh = false;
        }
    }
    return ok;
}

void TFormStavoMain::RefreshAfterCommand()
{
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString error;
    bool ok = true;
    const auto busy = BusyCursor();
    if (m_prepared.refresh) {
        if (m_ui->MS_UpdateListOnlyPress->isChecked()) {
            SetCountText();
        } else {
            setEnabled(false);
            ok = LoadUserList(error);
            setEnabled(true);
        }
    }
    if (ok) {
        OnSelectionChanged();
    }
    ShowError(error);
}

}  // namespace kav

namespace kav {

QString TFormStavoMain::StartupQdvNumber() const
{
    return AnsiBufToStr(932, gQdvNo);
}

}  // namespace kav
