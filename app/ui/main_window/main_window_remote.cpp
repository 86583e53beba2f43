// The remote menu's status-check commands: the connection settings of the
// check folder, the check of pending remote updates (602) and their
// cancellation (603).
#include "app/ui/main_window/main_window.h"

#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/kav_dialog.h"
#include "core/ui_qt/message_owner.h"
#include "remote/remote_settings.h"
#include "remote/ui/remote_check_form.h"
#include "remote/ui/remote_settings_form.h"
#include "ui_main_window.h"

namespace kav {
namespace {

const QString kMainWindowRemoteTitle = QString::fromLatin1(kKeydeskTitle);

}  // namespace

void TFormStavoMain::SetUpRemoteMenus()
{
    Ui::TFormStavoMain& ui = *m_ui;
    for (QAction* item : {ui.MR_CheckSettings, ui.MR_MultiCheck, ui.MR_MultiDelete, ui.MR_RovexImport}) {
        SetBuilt(item);
    }
    connect(ui.MR_RovexImport, &QAction::triggered, this, &TFormStavoMain::MR_RovexImportClick);
    connect(ui.MR_CheckSettings, &QAction::triggered, this, &TFormStavoMain::OnCheckSettings);
    connect(ui.MR_MultiCheck, &QAction::triggered, this, [this] { OnRemoteCheck(int16_t(kRemoteCheckCommand)); });
    connect(ui.MR_MultiDelete, &QAction::triggered, this, [this] { OnRemoteCheck(int16_t(kRemoteCancelCommand)); });
}

void TFormStavoMain::OnCheckSettings()
{
    if (!m_formRemoteSettings) {
        m_formRemoteSettings = new TFormRemoteSettings(this);
    }
    QStringList errors;
    RemoteCredentials credentials = DecipherRemoteCredentials(gSettings.stored, errors);
    for (const QString& error : errors) {
        ShowMessageBox(kMainWindowRemoteTitle, error, MsgIcon::Error);
    }
    m_formRemoteSettings->SetRemoteSettings(RemoteCheckPath(gSettings.stored), credentials.user,
                                            gSettings.stored.remoteCheckMode, credentials.password);
    credentials.Clear();
    m_formRemoteSettings->SetShowPasswordDefault(gShowPassword);
    CentreOnScreen(m_formRemoteSettings);
    m_formRemoteSettings->exec();
    SetMessageOwner(this);
}

void TFormStavoMain::OnRemoteCheck(int16_t code)
{
    SetCommandCode(code);
    gUserIssueStatus = issue_state::kPending;
    if (!PrepareCommand()) {
        return;
    }
    // The dialog lives for this command only: its list and the credentials it deciphered go with it.
    TFormRemoteCheck form(code, gRemoteStandAlone, this);
    QString error;
    if (!ReadBehindWaitForm([&] { return form.GetUserListData(error); })) {
        ShowMessageBox(kMainWindowRemoteTitle, error, MsgIcon::Error);
    } else if (form.Rows().Count() == 0) {
        ShowMessageBox(kMainWindowRemoteTitle, QStringLiteral("リモート更新データがありません。"), MsgIcon::Information);
        m_prepared.refresh = false;
    } else if (CheckBeforeCommand()) {
        form.exec();
        SetMessageOwner(this);
    }
    RefreshAfterCommand();
}

}  // namespace kav
