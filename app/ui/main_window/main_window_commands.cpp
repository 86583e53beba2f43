// The common road of the menu commands: prepare (flags, completion text,
// the selected user's issue state), check (user read in full, card, pending
// remote updates, fixed logon groups) and refresh the list afterwards.
#include "app/ui/main_window/main_window.h"

#include "app/ui/user_list_model.h"
#include "core/ui_qt/message_owner.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/wait_form.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QLabel>

namespace kav {

void TFormStavoMain::SetCommandCode(int16_t code)
{
    CommandCode = code;
}

QString TFormStavoMain::CurrentUserName() const
{
    return AnsiBufToStr(kCodePageAnsi, gUserRow.kav_username);
}

RoadSelection TFormStavoMain::Selection() const
{
    const int row = SelectedRow();
    if (row < 0) {
        return {};
    }
    return {true, m_list.Get(row).UserName()};
}

bool TFormStavoMain::LoadSelectedUser(const QString& userName)
{
    return kav::LoadSelectedUser(Selection(), userName);
}

bool TFormStavoMain::PrepareCommand()
{
    return kav::PrepareCommand(m_prepared, Selection(), m_ui->MR_RemoteOn->isChecked());
}

bool TFormStavoMain::CheckBeforeCommand()
{
    const auto busy = BusyCursor();
    return kav::CheckBeforeCommand(m_prepared, Selection());
}

bool TFormStavoMain::ReadBehindWaitForm(const std::function<bool()>& read)
{
    const auto busy = BusyCursor();
    setEnabled(false);
    ShowWaitForm(QStringLiteral("読み込み中です..."));
    const bool ok = read();
    CloseWaitForm();
    setEnabled(true);
    return ok;
}

bool TFormStavoMain::RunCommandRoad(int16_t code, const std::function<void()>& show,
                                    const std::function<bool()>& afterCheck)
{
    SetCommandCode(code);
    if (!PrepareCommand()) {
        return false;
    }
    if (!CheckBeforeCommand() || (afterCheck && !afterCheck())) {
        RefreshAfterCommand();
        return false;
    }
    show();
    SetMessageOwner(this);
    RefreshAfterCommand();
    return true;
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
    ShowCommandError(error);
}

}  // namespace kav

namespace kav {

QString TFormStavoMain::StartupQdvNumber() const
{
    return AnsiBufToStr(kCodePageAnsi, gQdvNo);
}

}  // namespace kav
