#include "remote/ui/rovex_form.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QRegularExpressionValidator>

#include "card/remote_file/kav_remote_leftovers.h"
#include "card/remote_file/kav_remote_params.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/wait_form.h"
#include "ui_rovex_form.h"

namespace kav {
namespace {

const QString kRovexFormTitle = QString::fromLatin1(kKeydeskTitle);
constexpr int kStatusColumn = 3;

// The passwords of the last run: the next showing offers them again.
struct LastRunPasswords {
    QString issuer, issuerConfirm, owner, ownerConfirm;
};
LastRunPasswords& LastRun()
{
    static LastRunPasswords passwords;
    return passwords;
}

}  // namespace

TFormRovex::TFormRovex(QWidget* parent)
    : KavDialog(parent),
      m_ui(std::make_unique<Ui::TFormRovex>()),
      m_progress([this](const QString& text) { m_panel0->setText(text); })
{
    m_ui->setupUi(this);
    auto* bar = new QMenuBar(this);
    QMenu* file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    file->addAction(m_ui->MF_FileOpen_Issue);
    file->addAction(m_ui->MF_FileOpen_Update);
    file->addSeparator();
    file->addAction(m_ui->MF_Close);
    bar->addMenu(QStringLiteral("リモート更新(&R)"))->addAction(m_ui->MR_KeyUpdate);
    layout()->setMenuBar(bar);

    m_panel0 = new QLabel(this);
    m_panel1 = new QLabel(this);
    m_panel0->setObjectName(QStringLiteral("Panel0"));
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    m_ui->StatusBar_Rovex->addWidget(m_panel0);
    m_ui->StatusBar_Rovex->addWidget(m_panel1, 1);

    m_ui->Ed_LimitDays->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), m_ui->Ed_LimitDays));
    const QDate today = CurrentDate();
    m_ui->DTPicker_Start->setDate(RemoteStartDateShown(gSettings.stored.remoteStartDate, today));
    m_ui->Ed_LimitDays->setText(RemoteDaysShown(gSettings.stored.remoteDays));
    InstallEditFocusColours(this);

    const QStringList captions{QStringLiteral("Kavユーザー名"), QStringLiteral("シリアル番号"),
                               QStringLiteral("ファイル内容"), QStringLiteral("ステータス")};
    m_ui->ListView_Rovex->SetRows(m_rows, captions, false);
    // Row n is line n of the file: the numbers at the left say which line a refusal is about.
    m_ui->ListView_Rovex->verticalHeader()->show();

    connect(m_ui->MF_FileOpen_Issue, &QAction::triggered, this, [this] { OpenFile(RovexMode::Issue); });
    connect(m_ui->MF_FileOpen_Update, &QAction::triggered, this, [this] { OpenFile(RovexMode::Update); });
    connect(m_ui->MF_Close, &QAction::triggered, this, &QDialog::close);
    connect(m_ui->MR_KeyUpdate, &QAction::triggered, this, &TFormRovex::Execute);
    connect(m_ui->Btn_KeyUpdate, &QPushButton::clicked, this, &TFormRovex::Execute);
    connect(m_ui->Chk_PassVisible, &QCheckBox::toggled, this, &TFormRovex::ShowPasswords);
}

TFormRovex::~TFormRovex() = default;

QString TFormRovex::PanelText(int panel) const
{
    return (panel == 0 ? m_panel0 : m_panel1)->text();
}

void TFormRovex::Opened()
{
    const LastRunPasswords& last = LastRun();
    m_ui->Ed_PassS1->setEnabled(true);
    m_ui->Ed_PassS2->setEnabled(true);
    m_ui->Ed_PassS1->setText(last.issuer);
    m_ui->Ed_PassS2->setText(last.issuerConfirm);
    m_ui->Ed_PassH1->setText(last.owner);
    m_ui->Ed_PassH2->setText(last.ownerConfirm);
    m_ui->Chk_PassVisible->setChecked(gShowPassword);
    ShowPasswords(gShowPassword);
    if (gFixedIssuerPasswordSet) {
        const QString fixed = QString::fromLatin1(gFixedIssuerPassword, int(qstrnlen(gFixedIssuerPassword, 16)));
        for (QLineEdit* edit : {m_ui->Ed_PassS1, m_ui->Ed_PassS2}) {
            edit->setText(fixed);
            edit->setEnabled(false);
        }
    }
}

void TFormRovex::done(int result)
{
    // However the dialog ends, the next one starts from this date and count.
    const QDate date = m_ui->DTPicker_Start->date();
    gSettings.stored.remoteStartDate = date.year() * 10000 + date.month() * 100 + date.day();
    if (!m_ui->Ed_LimitDays->text().isEmpty())
        gSettings.stored.remoteDays = m_ui->Ed_LimitDays->text().toInt();
    KavDialog::done(result);
}

void TFormRovex::ShowPasswords(bool visible)
{
    for (QLineEdit* edit : {m_ui->Ed_PassS1, m_ui->Ed_PassS2, m_ui->Ed_PassH1, m_ui->Ed_PassH2})
        edit->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
}

void TFormRovex::SetExecuteEnabled(bool enabled)
{
    m_ui->MR_KeyUpdate->setEnabled(enabled);
    m_ui->Btn_KeyUpdate->setEnabled(enabled);
}

void TFormRovex::OpenFile(RovexMode mode)
{
    FileRequest request;
    request.kind = FileRequest::Open;
    request.caption = mode == RovexMode::Issue ? QStringLiteral("開く - インポート(発行)")
                                               : QStringLiteral("開く - インポート(更新)");
    request.directory = m_folder;
    request.filter = QStringLiteral("リモート更新用 発行データファイル (*.csv);;すべてのファイル (*.*)");
    const QString path = Ui().ChooseFile(request);
    if (!path.isEmpty())
        (void)LoadFile(mode, path);
}

bool TFormRovex::LoadFile(RovexMode mode, const QString& path)
{
    m_mode = mode;
    RovexListing listing;
    {
        const auto busy = BusyCursor();
        SetExecuteEnabled(false);
        m_path = path;
        m_folder = QFileInfo(path).absolutePath();
        listing.error = CheckRovexFile(path);
        if (listing.error.isEmpty()) {
            setEnabled(false);
            ShowWaitForm(QStringLiteral("読み込み中です..."));
            // The view forgets the old rows before the pass paints.
            m_rows.Clear();
            m_ui->ListView_Rovex->Reload();
            listing = ListRovexFile(mode, m_ui->Chk_OnlyHPass->isChecked(), path, m_rows, *this);
            m_progress.Flush();
            m_ui->ListView_Rovex->Reload();
            CloseWaitForm();
            setEnabled(true);
        }
    }
    if (listing.ok) {
        SetExecuteEnabled(true);
        if (mode == RovexMode::Issue)
            m_ui->Chk_OnlyHPass->setChecked(false);
        m_ui->Chk_OnlyHPass->setEnabled(mode == RovexMode::Update);
    }
    ShowRemoteLeftovers(listing.leftovers);
    if (!listing.error.isEmpty())
        ShowMessageBox(kRovexFormTitle, listing.error, MsgIcon::Error);
    return listing.ok;
}

void TFormRovex::Execute()
{
    RovexInput in;
    in.start = m_ui->DTPicker_Start->date();
    in.days = m_ui->Ed_LimitDays->text();
    in.issuer = m_ui->Ed_PassS1->text();
    in.issuerConfirm = m_ui->Ed_PassS2->text();
    in.owner = m_ui->Ed_PassH1->text();
    in.ownerConfirm = m_ui->Ed_PassH2->text();
    // One reading of the clock: the start date is checked against its day,
    // and the pass stamps its rows and names its files with it.
    const QDateTime now = CurrentDateTime();
    in.today = now.date();
    const RovexInputCheck check = CheckRovexInput(in);
    if (!check.ok) {
        ShowMessageBox(kRovexFormTitle, check.message, MsgIcon::Error);
        if (auto* field = findChild<QWidget*>(check.focus); field && field->isEnabled())
            field->setFocus();
        return;
    }
    LastRun() = {in.issuer, in.issuerConfirm, in.owner, in.ownerConfirm};
    RovexRunInput input;
    input.mode = m_mode;
    input.onlyOwnerPassword = m_ui->Chk_OnlyHPass->isChecked();
    input.path = m_path;
    input.start = in.start;
    input.days = in.days;
    input.now = now;
    std::copy(std::begin(check.issuer), std::end(check.issuer), input.issuer);
    std::copy(std::begin(check.owner), std::end(check.owner), input.owner);
    RovexCreation creation;
    {
        const auto busy = BusyCursor();
        setEnabled(false);
        ShowWaitForm(QStringLiteral("処理中です..."));
        // The execute commands stay off until a file is opened again.
        SetExecuteEnabled(false);
        creation = CreateRemoteFiles(input, m_rows, *this);
        m_progress.Flush();
        CloseWaitForm();
        setEnabled(true);
    }
    std::fill(std::begin(input.issuer), std::end(input.issuer), '\0');
    std::fill(std::begin(input.owner), std::end(input.owner), '\0');
    m_ui->ListView_Rovex->viewport()->update();
    ShowRemoteLeftovers(creation.leftovers);
    if (!creation.error.isEmpty())
        ShowMessageBox(kRovexFormTitle, creation.error, MsgIcon::Error);
    if (creation.written > 0 &&
        ShowMessageBox(kRovexFormTitle,
                       QStringLiteral("リモート更新ファイルを作成しました。\r\n\r\n") + creation.lastFile +
                           QStringLiteral("\r\n\r\nファイルの場所を表示しますか？"),
                       MsgIcon::Information, MsgYes | MsgNo) == MsgYes)
        OpenFolderInExplorer(QFileInfo(creation.lastFile).absolutePath());
}

void TFormRovex::LinesCounted(int lines)
{
    m_progress.UpdateCount(lines, QStringLiteral("件"));
}

void TFormRovex::FilesCounted(int files)
{
    m_progress.UpdateCount(files, QStringLiteral("件 作成しました。"));
}

void TFormRovex::ShowRow(int row)
{
    CheckListView* view = m_ui->ListView_Rovex;
    const QModelIndex index = view->model()->index(row, 0);
    view->setCurrentIndex(index);
    view->scrollTo(index);
}

void TFormRovex::RowChanged(int row)
{
    CheckListView* view = m_ui->ListView_Rovex;
    view->viewport()->update(view->visualRect(view->model()->index(row, kStatusColumn)));
}

void TFormRovex::PumpMessages()
{
    m_progress.PumpEvents();
}

}  // namespace kav
