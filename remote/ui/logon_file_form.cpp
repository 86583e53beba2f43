#include "remote/ui/logon_file_form.h"

#include "card/driver/kav_area_prepare.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/wait_form.h"
#include "remote/ui/check_list_view.h"
#include "remote/ui/logon_search.h"
#include "ui_logon_file_form.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

namespace kav {
namespace {

// Kept for the life of the program, as the administrator left them.
CheckListSortState s_sort;
QString s_lastFolder;

const QString& Title()
{
    static const QString title = QString::fromLatin1(kKeydeskTitle);
    return title;
}

}  // namespace

TFormLogonFile::TFormLogonFile(QWidget* parent)
    : KavDialog(parent), m_ui(std::make_unique<Ui::TFormLogonFile>()), m_panel0(new QLabel), m_panel1(new QLabel)
{
    m_ui->setupUi(this);
    m_panel0->setObjectName(QStringLiteral("Pan_Count"));
    m_panel1->setObjectName(QStringLiteral("Pan_Progress"));
    m_ui->StatusBar_Logon->addWidget(m_panel0);
    m_ui->StatusBar_Logon->addWidget(m_panel1, 1);
    CheckListView& view = *m_ui->ListView_LogonUsers;
    view.SetRows(m_rows, LogonListCaptions(), true, &s_sort);
    view.BindMarkCommands({m_ui->Btn_SelectAll, m_ui->ME_SelectAll}, {m_ui->Btn_DeselectAll, m_ui->ME_DeselectAll});
    connect(m_ui->Btn_Search, &QPushButton::clicked, this, &TFormLogonFile::Btn_SearchClick);
    connect(m_ui->Btn_Create, &QPushButton::clicked, this, &TFormLogonFile::Btn_CreateClick);
    connect(m_ui->MF_CreateFile, &QAction::triggered, this, [this] { (void)CreateLogonFiles(LogonFileMode::AllUsers); });
    connect(m_ui->MF_CreateUserFile, &QAction::triggered, this,
            [this] { (void)CreateLogonFiles(LogonFileMode::EachUser); });
    connect(m_ui->MF_Close, &QAction::triggered, this, &QDialog::reject);
}

TFormLogonFile::~TFormLogonFile() = default;

QString TFormLogonFile::PanelText(int panel) const
{
    return (panel == 0 ? m_panel0 : m_panel1)->text();
}

void TFormLogonFile::Btn_SearchClick()
{
    m_panel0->clear();
    const LogonSearchFields fields{m_ui->Ed_KavUser, m_ui->Ed_LogonUser, m_ui->Ed_FullName, m_ui->Ed_Comment,
                                   m_ui->Ed_Alias,   m_ui->Ed_Domain,    m_ui->Ed_Group};
    const int count = RunLogonSearch(this, fields, LogonListKind::RegistrationFiles, m_rows,
                                     *m_ui->ListView_LogonUsers, [this](const QString& text) { m_panel1->setText(text); });
    m_panel0->setText(QStringLiteral("%1件").arg(count));
}

void TFormLogonFile::Btn_CreateClick()
{
    (void)CreateLogonFiles(m_ui->RBtn_EachUser->isChecked() ? LogonFileMode::EachUser : LogonFileMode::AllUsers);
}

void TFormLogonFile::SelectRow(int row)
{
    CheckListView& view = *m_ui->ListView_LogonUsers;
    view.clearSelection();
    view.selectRow(row);
    view.scrollTo(view.model()->index(row, 0));
    view.setFocus();
}

QString TFormLogonFile::StartFolder() const
{
    if (!s_lastFolder.isEmpty()) {
        return s_lastFolder;
    }
    const QString folder = QDir(gDataFolder).filePath(QStringLiteral("Logon Files"));
    return QDir().mkpath(folder) ? folder : gDataFolder;
}

bool TFormLogonFile::SelectSaveFile(QString& path)
{
    FileRequest request;
    request.kind = FileRequest::Save;
    request.directory = StartFolder();
    request.filter = QStringLiteral("KAVログオンユーザー登録ファイル (*.kavle)");
    request.extension = QString::fromLatin1(kLogonFileExtension);
    const QString chosen = Ui().ChooseFile(request);
    if (chosen.isEmpty()) {
        return false;
    }
    path = WithLogonFileExtension(chosen);
    return true;
}

bool TFormLogonFile::SelectSaveFolder(QString& folder)
{
    FileRequest request;
    request.kind = FileRequest::Folder;
    request.caption = QStringLiteral("Kav Doorwise User Files");
    request.directory = StartFolder();
    folder = Ui().ChooseFile(request);
    return !folder.isEmpty();
}

bool TFormLogonFile::CreateLogonFiles(LogonFileMode mode)
{
    const auto busy = BusyCursor(Qt::WaitCursor);
    if (!AnyRowChecked(m_rows)) {
        ShowError(Title(), QStringLiteral("ログオンユーザー登録を行うユーザーを選択してください。"));
        return false;
    }
    int refused = -1;
    QString message;
    if (mode == LogonFileMode::AllUsers) {
        refused = FindDuplicateLogonUser(m_rows);
        if (refused >= 0) {
            message = QStringLiteral("ユーザー名 %1 が複数選択されているため、ファイルを作成できません。")
                          .arg(m_rows.Get(refused).FUserName);
        }
    } else {
        (void)CheckLogonUserFileNames(m_rows, refused, message);  // sets both on a refusal
    }
    if (refused >= 0) {
        SelectRow(refused);
        ShowError(Title(), message);
        return false;
    }
    QString target;
    if (!(mode == LogonFileMode::AllUsers ? SelectSaveFile(target) : SelectSaveFolder(target))) {
        return false;
    }
    setEnabled(false);
    ShowWaitForm(QStringLiteral("処理中です..."));
    const bool ok = WriteLogonFiles(m_rows, mode, target, LogonFormat50(),
                                    [this](int count) {
                                        m_panel1->setText(QStringLiteral("%1件 作成しました。").arg(count));
                                        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                    },
                                    message);
    CloseWaitForm();
    setEnabled(true);
    if (!ok) {
        ShowError(Title(), message);
        gUserRow = gUserRowSaved;
        return false;
    }
    const QString folder = mode == LogonFileMode::AllUsers ? QFileInfo(target).absolutePath() : target;
    s_lastFolder = folder;
    if (AskYesNo(Title(), gCompletionText + QStringLiteral("\r\n\r\nファイルの場所を表示しますか？"))) {
        ShowFolder(Title(), folder);
    }
    return true;
}

}  // namespace kav
