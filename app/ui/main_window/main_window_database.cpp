// Opening the issue database: at the first showing, and by command 101.
#include "app/ui/main_window/main_window.h"

#include "app/issue_database.h"
#include "app/ui/kav_edit.h"
#include "app/ui/startup/startup_dialogs.h"
#include "app/ui/user_list_model.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_user_records.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/kav_dialog.h"
#include "core/ui_qt/message_owner.h"
#include "platform/host_info.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>

namespace kav {
namespace {

const QString kMainWindowDatabaseTitle = QString::fromLatin1(kKeydeskTitle);
const QString kOtherQdv = QStringLiteral("発行QDVが違います。");

}  // namespace

void TFormStavoMain::FirstShow()
{
    SetMessageOwner(this);
    ClearCurrentUserRecords();
    gUserRowSaved = TKavUserRow{};
    ApplyCountMenu();
    if (m_options.dbFile.isEmpty()) {
        m_options.dbFile = DefaultDatabasePath(platform::ProgramFolder(), StartupQdvNumber());
    }
    if (m_options.showDBName) {
        ShowPathInField();
        m_ui->MS_ShowDBName->setChecked(true);
    }
    m_ui->MS_ShowPass->setChecked(m_options.showPassword);
    m_ui->Lab_IssueMode->setText(QStringLiteral("通常 "));
    m_ui->Lab_IssueMode->setStyleSheet(QStringLiteral("color: blue;"));
    m_ui->MS_UpdateListOnlyPress->setChecked(m_options.updateListOnlyPress);
    OpenAfterPathChosen();
}

void TFormStavoMain::OpenAfterPathChosen()
{
    QString error;
    bool opened = false;
    {
        const auto busy = BusyCursor();
        opened = OpenIssueDatabase(error);
    }
    if (!opened) {
        ShowOpenError(error);
        return;
    }
    if (m_options.showDBName) {
        ShowPathInField();
        m_ui->MS_ShowDBName->setChecked(true);
    }
    if (!DatabasePwForce().notShowAgain) {
        ShowPwForce();
    }
}

void TFormStavoMain::ShowOpenError(const QString& error)
{
    if (error.isEmpty()) {
        return;
    }
    ShowMessageBox(kMainWindowDatabaseTitle, error, MsgIcon::Error);
    if (error.contains(kOtherQdv)) {
        ChangeDatabase();
    }
}

void TFormStavoMain::ShowPwForce()
{
    m_formPwForce->SetValues(DatabasePwForce());
    CentreOnScreen(m_formPwForce);
    m_formPwForce->exec();
    SetMessageOwner(this);
    SetDatabasePwForce(m_formPwForce->Values());
}

bool TFormStavoMain::OpenIssueDatabase(QString& error)
{
    m_model->SetItemCount(0);
    m_list.Clear();
    m_panel0->clear();
    if (m_dbOpen) {
        m_dbOpen = false;
        SetDatabaseMenus(false);
        CloseIssueDatabase();
    }
    const OpenDatabaseOutcome outcome = OpenIssueDatabaseFiles(
        m_options.dbFile,
        [this] {
            CentreOnScreen(m_formInit);
            const InitialChoices choices = m_formInit->Ask();
            SetMessageOwner(this);
            return choices;
        },
        CurrentDate());
    m_options.dbFile = outcome.path;
    if (!outcome.ok) {
        error = outcome.error;
        return false;
    }
    bool otherQdv = false;
    if (!LoadDatabaseAreaNames(error, otherQdv)) {
        // Without its area names the database is not usable: it is closed again.
        CloseIssueDatabase();
        return false;
    }
    m_dbOpen = true;
    SetDatabaseMenus(true);
    setWindowTitle(kMainWindowDatabaseTitle);
    ApplyColumnFlags();
    // A fixed issuer password cannot be changed.
    SetItemEnabled(m_ui->MK_PassChange_S, !gFixedIssuerPasswordSet);
    return true;
}

void TFormStavoMain::SetDatabaseMenus(bool open)
{
    Ui::TFormStavoMain& ui = *m_ui;
    // The submenus follow what their items allow in this build.
    ui.MF_CSV->setEnabled(open && (m_built.contains(ui.MF_CSV_Def) || m_built.contains(ui.MF_CSV_All)));
    SetItemEnabled(ui.MF_LogonFile, open);
    ui.Menu_User->setEnabled(open);
    ui.Menu_Key->setEnabled(open);
    ui.Menu_Remote->setEnabled(open);
    ui.Btn_Find->setEnabled(open);
    ui.Btn_KeyFind->setEnabled(open && m_keyFindBuilt);
    ui.Btn_PassHChange->setEnabled(open && m_passHChangeBuilt);
    if (open) {
        SetItemEnabled(ui.MF_LogSettings, true);
    }
    // The owner-password change is offered whenever its submenu is: the
    // selected row decides the submenu (the issuer's item also follows a
    // fixed issuer password, at the open).
    for (QAction* item :
         {ui.MU_UserNew, ui.MU_MultiDelete, ui.MU_Import, ui.MU_Merge, ui.MK_Find, ui.C1, ui.MK_AreaName, ui.MK_Read,
          ui.MK_ShowDFINF1, ui.MK_PassChange_H, ui.MR_RemoteOn, ui.MR_CheckSettings, ui.MR_MultiCheck,
          ui.MR_MultiDelete}) {
        SetItemEnabled(item, open);
    }
    OnSelectionChanged();
}

void TFormStavoMain::ApplyColumnFlags()
{
    // A hidden column has width 0.
    const std::array<int, kUserListColumnCount> widths = WindowColumnWidths(DatabaseColumnFlags());
    for (int c = 0; c < kUserListColumnCount; ++c) {
        m_ui->ListView_Users->setColumnWidth(c, widths[static_cast<size_t>(c)]);
    }
}

void TFormStavoMain::StoreColumnFlags()
{
    m_columnFlags = {};
    for (int c = 0; c < kUserListColumnCount; ++c) {
        m_columnFlags[static_cast<size_t>(c)] = m_ui->ListView_Users->columnWidth(c) > 0;
    }
}

bool TFormStavoMain::SaveDatabaseSettings()
{
    StoreColumnFlags();
    QString error;
    if (!StoreDatabaseColumnFlags(m_columnFlags, error)) {
        ShowMessageBox(kMainWindowDatabaseTitle, error, MsgIcon::Error);
        return false;
    }
    return true;
}

void TFormStavoMain::StartUpdater()
{
    const QString updater = UpdaterPath(platform::ProgramFolder());
    if (QFileInfo(updater).isFile()) {
        Ui().StartDetached(updater, {});
    }
}

void TFormStavoMain::ChangeDatabase()
{
    SetCommandCode(cmd::kDatabaseFile);
    if (m_dbOpen) {
        SaveDatabaseSettings();
        StartUpdater();
    }
    const QFileInfo current(m_options.dbFile);
    FileRequest request;
    // A database that does not exist yet is made at its opening.
    request.kind = FileRequest::OpenOrNew;
    request.directory = m_openDialogFolder.isEmpty() ? current.absolutePath() : m_openDialogFolder;
    request.fileName = current.fileName();
    request.filter = QStringLiteral("発行データベースファイル (*.kvdb)");
    const QString chosen = Ui().ChooseFile(request);
    if (chosen.isEmpty()) {
        return;
    }
    m_openDialogFolder = QFileInfo(chosen).absolutePath();
    m_options.dbFile = chosen;
    OpenAfterPathChosen();
}

void TFormStavoMain::OnVersion()
{
    m_formVersion->Prepare(QStringLiteral(KAV_VERSION_STRING),
                           m_dbOpen ? OpenDatabaseVersionTexts() : VersionFlagTexts{});
    CentreOnScreen(m_formVersion);
    m_formVersion->exec();
    SetMessageOwner(this);
}

}  // namespace kav
