// The CSV commands of the main window: import (206) and merge (208) of user
// files, the export of users as merge lines (106 issued only, 107 all) and
// the main list saved as CSV.
#include "app/users/export_csv.h"
#include "bulk/import_run.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/window_run.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "platform/host_info.h"
#include "ui_main_window.h"

#include <QFileInfo>
#include <QLabel>

namespace kav {
namespace {

const QString kMainWindowCsvTitle = QString::fromLatin1(kKeydeskTitle);

}  // namespace

void TFormStavoMain::SetUpCsvCommands()
{
    Ui::TFormStavoMain& ui = *m_ui;
    for (QAction* item : {ui.MU_Import, ui.MU_Merge, ui.MF_CSV_Def, ui.MF_CSV_All, ui.MF_ListExport}) {
        SetBuilt(item);
    }
    // Reached through the submenu, which follows the open database.
    ui.MF_CSV_Def->setEnabled(true);
    ui.MF_CSV_All->setEnabled(true);
    connect(ui.MU_Import, &QAction::triggered, this, [this] { ImportCsvCommand(cmd::kUserImport); });
    connect(ui.MU_Merge, &QAction::triggered, this, [this] { ImportCsvCommand(cmd::kUserMerge); });
    connect(ui.MF_CSV_Def, &QAction::triggered, this, [this] { ExportCsvCommand(cmd::kCsvIssued); });
    connect(ui.MF_CSV_All, &QAction::triggered, this, [this] { ExportCsvCommand(cmd::kCsvAll); });
    connect(ui.MF_ListExport, &QAction::triggered, this, &TFormStavoMain::ListExportCommand);
}

void TFormStavoMain::ImportCsvCommand(int16_t code)
{
    SetCommandCode(code);
    if (!PrepareCommand()) {
        return;
    }
    const bool merge = code == cmd::kUserMerge;
    QString& folder = merge ? m_mergeFolder : m_importFolder;
    FileRequest request;
    request.kind = FileRequest::Open;
    request.directory = folder;
    request.filter = (merge ? QStringLiteral("発行データ マージファイル(*.csv)")
                            : QStringLiteral("発行データ インポートファイル(*.csv)")) +
                     QStringLiteral(";;すべてのファイル (*.*)");
    const QString path = Ui().ChooseFile(request);
    if (path.isEmpty()) {
        return;
    }
    bool ok = false;
    {
        const auto busy = BusyCursor();
        WindowRun run(this, m_panel1, QStringLiteral("処理中です..."), QStringLiteral("件読み込み中..."));
        ok = ImportUserFile(code, path, CurrentDate(), run).ok;
        RefreshAfterCommand();
    }
    if (ok) {
        folder = QFileInfo(path).absolutePath();
    }
}

QString TFormStavoMain::ChooseExportPath()
{
    FileRequest request;
    request.kind = FileRequest::Save;
    request.directory =
        m_exportFolder.isEmpty() ? platform::ProgramFolder() + QStringLiteral("/DB Files/") : m_exportFolder;
    request.filter = QStringLiteral("発行データファイル(*.csv)");
    request.extension = QStringLiteral(".csv");
    const QString chosen = Ui().ChooseFile(request);
    return chosen.isEmpty() ? chosen : WithCsvExtension(chosen);
}

void TFormStavoMain::RunExport(const QString& path, const CsvExportWork& work)
{
    QString error;
    bool ok = false;
    {
        const auto busy = BusyCursor();
        WindowRun run(this, m_panel1, QStringLiteral("出力中です..."), QStringLiteral("件取得中..."));
        run.Begin();
        ok = work([&run](int lines) { run.Line(lines); }, error);
        run.End();
    }
    if (!ok) {
        ShowError(kMainWindowCsvTitle, error);
        return;
    }
    m_exportFolder = QFileInfo(path).absolutePath();
    if (ShowMessageBox(kMainWindowCsvTitle,
                       QStringLiteral("ＣＳＶファイルに出力しました。\r\n\r\n") + path +
                           QStringLiteral("\r\n\r\nファイルの場所を表示しますか？"),
                       MsgIcon::Information, MsgYes | MsgNo) == MsgYes) {
        OpenFolderInExplorer(m_exportFolder);
    }
}

void TFormStavoMain::ExportCsvCommand(int16_t code)
{
    SetCommandCode(code);
    const QString path = ChooseExportPath();
    if (path.isEmpty()) {
        return;
    }
    RunExport(path, [&](const ExportProgress& progress, QString& error) {
        return ExportCsvFile(code, path, progress, error);
    });
}

void TFormStavoMain::ListExportCommand()
{
    SetCommandCode(cmd::kCsvIssued);
    const QString path = ChooseExportPath();
    if (path.isEmpty()) {
        return;
    }
    RunExport(path, [&](const ExportProgress& progress, QString& error) {
        return ExportListCsv(m_list, path, progress, error);
    });
}

}  // namespace kav
