// The file menu's logon-side commands: the logon user registration files
// (103) and the emergency logon codes (104). Each dialog is made by its
// command and frees itself when it closes.
#include "app/ui/main_window/main_window.h"

#include "core/current_user/kav_current_user.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/message_owner.h"
#include "core/users/kav_user_records.h"
#include "remote/ui/logon_file_form.h"
#include "remote/ui/logon_pass_form.h"
#include "ui_main_window.h"

namespace kav {

void TFormStavoMain::SetUpLogonCommands()
{
    SetBuilt(m_ui->MF_LogonFile);
    SetBuilt(m_ui->MF_LogonPass);
    // The emergency codes need no open database to be asked for; the
    // registration files follow the database (SetDatabaseMenus).
    m_ui->MF_LogonPass->setEnabled(true);
    connect(m_ui->MF_LogonFile, &QAction::triggered, this, &TFormStavoMain::MF_LogonFileClick);
    connect(m_ui->MF_LogonPass, &QAction::triggered, this, &TFormStavoMain::MF_LogonPassClick);
}

void TFormStavoMain::MF_LogonFileClick()
{
    SetCommandCode(cmd::kLogonFile);
    if (!PrepareCommand()) {
        return;
    }
    if (!m_formLogonFile) {
        m_formLogonFile = new TFormLogonFile(this);
        m_formLogonFile->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_formLogonFile->exec();
    SetMessageOwner(this);
    RefreshAfterCommand();
}

void TFormStavoMain::MF_LogonPassClick()
{
    SetCommandCode(cmd::kLogonPass);
    if (!PrepareCommand()) {
        return;
    }
    LogonPassFormShow();
    SetMessageOwner(this);
    RefreshAfterCommand();
}

void TFormStavoMain::LogonPassFormShow()
{
    ClearCurrentUserRecords();
    QString logonUser;
    {
        const auto busy = BusyCursor(Qt::WaitCursor);
        const int row = SelectedRow();
        if (row >= 0) {
            QString message;
            if (ReadCurrentUser(m_list.Get(row).UserName(), message) != 0) {
                ShowError(QString::fromLatin1(kKeydeskTitle), message);
                return;
            }
            logonUser = AnsiField(gLogonRow.username);
        }
    }
    if (!m_formLogonPass) {
        m_formLogonPass = new TFormLogonPass(this);
        m_formLogonPass->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_formLogonPass->SetCreateCondition(logonUser);
    m_formLogonPass->exec();
}

}  // namespace kav
