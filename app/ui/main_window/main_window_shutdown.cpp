// Closing the main window: the options go back to the registry, the column
// choice and the settings to the open database, and the backup reminder.
#include "app/ui/main_window/main_window.h"

#include "app/issue_database.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/ui/kav_ui.h"
#include "ui_main_window.h"

#include <QCloseEvent>
#include <QFileInfo>

namespace kav {

void TFormStavoMain::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        m_closing = true;
        SaveOnClose();
    }
    QMainWindow::closeEvent(event);
}

void TFormStavoMain::SaveOnClose()
{
    m_options.updateListOnlyPress = m_ui->MS_UpdateListOnlyPress->isChecked();
    WriteShutdownOptions(m_options);
    if (!m_dbOpen) {
        return;
    }
    SaveDatabaseSettings();
    if (m_options.dbBackupMsg) {
        const QString text = QStringLiteral("DBファイルはバックアップ等を行って管理してください。\r\n\r\n") +
                             m_options.dbFile + QStringLiteral("\r\n\r\nファイルの場所を表示しますか？");
        if (ShowMessageBox(QString::fromLatin1(kKeydeskTitle), text, MsgIcon::Information, MsgYes | MsgNo) == MsgYes) {
            OpenFolderInExplorer(QFileInfo(m_options.dbFile).absolutePath());
        }
    }
    CloseIssueDatabase();
}

}  // namespace kav
