#include "remote/ui/remote_check_form.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>

#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/wait_form.h"
#include "ui_remote_check_form.h"

namespace kav {
namespace {

const QString kTitle = QString::fromLatin1(kKeydeskTitle);

struct ModeTexts {
    const char* caption;
    const char* exec;
    const char* menu;
};

ModeTexts TextsFor(int command, bool standAlone)
{
    if (command == kRemoteCancelCommand) {
        return {"リモート更新データを取り消す", "取り消し実行", "チェックしたデータの取り消しを実行(&C)"};
    }
    if (standAlone) {
        return {"リモート更新状態をチェック（スタンドアローン）", "更新を確定", "チェックしたデータの更新を確定(&C)"};
    }
    return {"リモート更新状態をチェック", "更新状態を確認", "チェックしたデータの更新状態を確認(&C)"};
}

CheckListSortState& SortState()
{
    static CheckListSortState state;  // kept for the life of the program
    return state;
}

}  // namespace

TFormRemoteCheck::TFormRemoteCheck(int command, bool standAlone, QWidget* parent)
    : KavDialog(parent),
      m_ui(std::make_unique<Ui::TFormRemoteCheck>()),
      m_command(command),
      m_standAlone(standAlone),
      m_progress([this](const QString& text) { m_panel1->setText(text); })
{
    m_ui->setupUi(this);
    auto* bar = new QMenuBar(this);
    bar->addMenu(QStringLiteral("ファイル(&F)"))->addAction(m_ui->MF_Close);
    bar->addMenu(QStringLiteral("データ管理(&D)"))->addAction(m_ui->MD_AllExec);
    QMenu* edit = bar->addMenu(QStringLiteral("編集(&E)"));
    edit->addAction(m_ui->ME_SelectAll);
    edit->addAction(m_ui->ME_DeselectAll);
    layout()->setMenuBar(bar);

    const ModeTexts texts = TextsFor(command, standAlone);
    setWindowTitle(QString::fromUtf8(texts.caption));
    m_ui->Btn_Exec->setText(QString::fromUtf8(texts.exec));
    m_ui->MD_AllExec->setText(QString::fromUtf8(texts.menu));

    m_panel0 = new QLabel(this);
    m_panel1 = new QLabel(this);
    m_panel0->setObjectName(QStringLiteral("Panel0"));
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_ui->StatusBar_Remote->addWidget(m_panel0);
    m_ui->StatusBar_Remote->addWidget(m_panel1, 1);

    const QStringList captions{QStringLiteral("Kavユーザー名"), QStringLiteral("シリアル番号"),
                               QStringLiteral("データ作成日時"), QStringLiteral("状態")};
    m_ui->ListView_RemoteUsers->SetRows(m_rows, captions, true, &SortState());
    m_ui->ListView_RemoteUsers->BindMarkCommands({m_ui->Btn_SelectAll, m_ui->ME_SelectAll},
                                                 {m_ui->Btn_DeselectAll, m_ui->ME_DeselectAll});
    connect(m_ui->Btn_Exec, &QPushButton::clicked, this, &TFormRemoteCheck::Execute);
    connect(m_ui->MD_AllExec, &QAction::triggered, this, &TFormRemoteCheck::Execute);
    connect(m_ui->MF_Close, &QAction::triggered, this, &QDialog::close);
}

TFormRemoteCheck::~TFormRemoteCheck()
{
    m_credentials.Clear();
}

bool TFormRemoteCheck::GetUserListData(QString& error)
{
    const bool ok = GetRemoteUserList(m_rows, m_command == kRemoteCheckCommand, error);
    m_ui->ListView_RemoteUsers->Reload();
    m_panel0->setText(QString::number(m_rows.Count()) + QStringLiteral("件"));
    return ok;
}

QString TFormRemoteCheck::PanelText(int panel) const
{
    return (panel == 0 ? m_panel0 : m_panel1)->text();
}

void TFormRemoteCheck::Opened()
{
    QStringList errors;
    RemoteCredentials credentials = DecipherRemoteCredentials(gSettings.stored, errors);
    for (const QString& error : errors) {
        ShowMessageBox(kTitle, error, MsgIcon::Error);
    }
    if (!credentials.user.isEmpty() || !credentials.password.isEmpty()) {
        m_credentials.Clear();
        m_credentials = credentials;
    }
    credentials.Clear();
}

void TFormRemoteCheck::closeEvent(QCloseEvent* event)
{
    m_credentials.Clear();
    KavDialog::closeEvent(event);
}

void TFormRemoteCheck::SetWaitText(const QString& text)
{
    SetWaitFormText(text);
}

void TFormRemoteCheck::SetProgressText(const QString& text)
{
    m_progress.Update(text);
}

void TFormRemoteCheck::RowChanged(int row)
{
    m_ui->ListView_RemoteUsers->viewport()->update(
        m_ui->ListView_RemoteUsers->visualRect(m_ui->ListView_RemoteUsers->model()->index(row, 3)));
}

void TFormRemoteCheck::ShowRow(int row)
{
    CheckListView* view = m_ui->ListView_RemoteUsers;
    const QModelIndex index = view->model()->index(row, 0);
    view->setCurrentIndex(index);
    view->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TFormRemoteCheck::Execute()
{
    const int folderMode = gSettings.stored.remoteCheckMode;
    const QString path = RemoteCheckPath(gSettings.stored);
    // Cancelling looks into the folder as well, so both runs need it unless stand-alone.
    if (!m_standAlone) {
        if (const QString missing = RemoteSettingsMissing(folderMode, path, m_credentials); !missing.isEmpty()) {
            ShowMessageBox(kTitle, missing, MsgIcon::Error);
            return;
        }
    }
    if (FirstEligibleRemoteRow(m_rows) < 0) {
        ShowMessageBox(kTitle, QStringLiteral("対象となるリモート更新データを選択してください。"), MsgIcon::Error);
        return;
    }
    if (m_command == kRemoteCancelCommand &&
        ShowMessageBox(kTitle, QStringLiteral("選択されているリモート更新データを取り消しますか？"), MsgIcon::Warning,
                       MsgOk | MsgCancel, MsgCancel) != MsgOk) {
        return;
    }
    if (m_command == kRemoteCheckCommand && m_standAlone &&
        ShowMessageBox(kTitle,
                       QStringLiteral("更新状態ファイルをチェックせずに更新を確定すると、認証キーとデータベースの発行状態に"
                                      "齟齬が生じる場合があります。\r\n更新を確定してもよろしいですか？"),
                       MsgIcon::Warning, MsgOk | MsgCancel) != MsgOk) {
        return;
    }
    setEnabled(false);
    ShowWaitForm(QStringLiteral("処理中です..."));
    RemoteRunSettings settings;
    settings.command = m_command;
    settings.standAlone = m_standAlone;
    settings.folderMode = folderMode;
    settings.path = path;
    settings.credentials = m_credentials;
    RemoteRunResult result;
    {
        const auto busy = BusyCursor();
        result = ExecuteRemoteRun(m_rows, settings, *this);
        m_progress.Flush();
    }
    settings.credentials.Clear();
    if (result.lastRow >= 0) {
        ShowRow(result.lastRow);
    }
    for (const QString& error : result.errors) {
        ShowMessageBox(kTitle, error, MsgIcon::Error);
    }
    m_ui->ListView_RemoteUsers->RepaintMarks();
    CloseWaitForm();
    setEnabled(true);
    m_ui->ListView_RemoteUsers->setFocus();
    if (m_command == kRemoteCancelCommand && !result.failed) {
        ShowMessageBox(kTitle, CancelOutcomeText(result.cancelOutcome), MsgIcon::Information);
    }
}

}  // namespace kav
