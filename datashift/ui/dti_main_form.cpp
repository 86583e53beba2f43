/*
 * Gathers a source file and a target database from the user, has them checked and runs the
 * conversion on them. The browse buttons fill the edits, the radio buttons decide which target
 * edit is usable, and Paths() turns the widgets into the value that both the check and the run
 * receive. The run works inside the button's click handler and pumps events as lines go by, so the
 * window is disabled meanwhile.
 */
#include "datashift/ui/dti_main_form.h"

#include "core/state/kav_global.h"
#include "core/result/kav_message_box.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/center_dialog_hook.h"
#include "core/ui_qt/kav_dialog.h"
#include "core/ui_qt/message_owner.h"
#include "core/ui_qt/run_progress.h"
#include "core/ui_qt/wait_form.h"
#include "datashift/conversion_exec.h"
#include "datashift/converter_options.h"
#include "ui_dti_main_form.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace kav {

namespace {

enum BrowseDialog { Dlg_OldData, Dlg_NewDB, Dlg_MergeDB };

// The wait form over the run, and the window kept alive as the lines go
// (at most once an interval, not for every line).
class WaitFormProgress : public datashift::ConversionProgress {
public:
    void Begin() override { ShowWaitForm(QStringLiteral("処理中です...")); }
    void Line() override { m_progress.PumpEvents(); }
    void End() override { CloseWaitForm(); }

private:
    RunProgress m_progress{{}, {}, [] { QCoreApplication::processEvents(); }};
};

FileRequest BrowseRequest(int dialog)
{
    FileRequest request;
    switch (dialog) {
        case Dlg_OldData:
            request.kind = FileRequest::Open;
            request.caption = QStringLiteral("DB情報ファイルを開く");
            request.filter = QStringLiteral("Kav Stavor Merge ファイル(*.csv);;すべてのファイル (*.*)");
            break;
        case Dlg_NewDB:
            request.kind = FileRequest::Save;
            request.caption = QStringLiteral("新規DBの保存先とファイル名を指定");
            request.filter = QStringLiteral("Kav Keydesk Log ファイル(*.kvdb)");
            break;
        // Serves Dlg_MergeDB: an existing database is opened, while only a new one uses the save
        // dialog.
        default:
            request.kind = FileRequest::Open;
            request.caption = QStringLiteral("移行先のDBを開く");
            request.filter = QStringLiteral("Kav Keydesk Log ファイル(*.kvdb)");
            break;
    }
    return request;
}

}  // namespace

TFormDtIMain::TFormDtIMain(QWidget* parent) : QWidget(parent), m_ui(std::make_unique<Ui::TFormDtIMain>())
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("TFormDtIMain"));
    // A single border with the system menu and the minimise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    InstallEditFocusColours(this);

    connect(m_ui->Btn_ReadDB, &QPushButton::clicked, this, [this] { Browse(m_ui->Ed_ReadDB, Dlg_OldData); });
    connect(m_ui->Btn_NewDB, &QPushButton::clicked, this, [this] { Browse(m_ui->Ed_NewDBName, Dlg_NewDB); });
    connect(m_ui->Btn_MergeDB, &QPushButton::clicked, this, [this] { Browse(m_ui->Ed_MergeDBName, Dlg_MergeDB); });
    // The signal comes from a click, not from setChecked(), and the constructor does not call
    // SetTargetMode(), so the enabled state at start is the one setupUi() gives.
    connect(m_ui->Rbtn_NewDB, &QRadioButton::clicked, this, [this] { SetTargetMode(true); });
    connect(m_ui->RBtn_MergeDB, &QRadioButton::clicked, this, [this] { SetTargetMode(false); });
    connect(m_ui->Btn_Exec, &QPushButton::clicked, this, &TFormDtIMain::Btn_ExecClick);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QWidget::close);

    FormCreate();
    adjustSize();
    setFixedSize(sizeHint());
}

// Defined here because the header only forward-declares the types behind both unique_ptr members,
// and deleting them needs the full definitions.
TFormDtIMain::~TFormDtIMain() = default;

// Without stored options this shows the error and returns early: m_hasOptions stays false, the
// exclusion list is left as it was and no centring hook exists. The constructor carries on
// regardless, so the window still opens.
void TFormDtIMain::FormCreate()
{
    DetectOsVersion();
    const datashift::ConverterOptions options = datashift::ReadConverterOptions();
    if (!options.found) {
        ShowError(
            kDbConverterTitle,
            QStringLiteral(
                "Kav Keydeskの設定情報が存在しません。アプリケーションを再インストールして情報を取得してください。"));
        return;
    }
    m_hasOptions = true;
    gExcludeExtRegList = options.excludeExtNames;
    // Message boxes and file dialogs only; the card reader selection does not exist here.
    m_centerHook = std::make_unique<CenterDialogHook>(false);
}

void TFormDtIMain::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, such as a restore after minimising, and
    // must not move a window the user has placed. Otherwise it is centred in the area free of
    // taskbars: with area x 60, area width 1860 and form width 600, x becomes 60 + 1260 / 2 = 690.
    if (!event->spontaneous()) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
        }
    }
    SetActiveForm(this, quintptr(winId()));
    SetMessageOwner(this);
    QWidget::showEvent(event);
    repaint();
}

void TFormDtIMain::keyPressEvent(QKeyEvent* event)
{
    // Enter runs the default button, as in a dialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        m_ui->Btn_Exec->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Starts in the folder of the path already in the edit, if there is one, and leaves the edit
// unchanged when the dialog returns nothing. For both database dialogs a file name without a dot
// gets the extension, so "new" becomes "new.kvdb" while "new.db" stays as chosen.
void TFormDtIMain::Browse(QLineEdit* edit, int dialog)
{
    FileRequest request = BrowseRequest(dialog);
    if (!edit->text().isEmpty())
        request.directory = datashift::FolderOf(edit->text());
    const QString chosen = Ui().ChooseFile(request);
    if (chosen.isEmpty())
        return;
    // The save dialog adds the default extension to a name typed without one.
    if (dialog != Dlg_OldData && datashift::FileNameOf(chosen).lastIndexOf(u'.') < 0)
        edit->setText(chosen + QStringLiteral(".kvdb"));
    else
        edit->setText(chosen);
}

// Only switches what can be edited. Text and ticks on the disabled side are kept, so switching
// back loses nothing.
void TFormDtIMain::SetTargetMode(bool newDb)
{
    m_ui->Ed_NewDBName->setEnabled(newDb);
    m_ui->Btn_NewDB->setEnabled(newDb);
    m_ui->Chk_WinPass40->setEnabled(newDb);
    m_ui->Chk_FixedSPass->setEnabled(newDb);
    m_ui->Ed_MergeDBName->setEnabled(!newDb);
    m_ui->Btn_MergeDB->setEnabled(!newDb);
}

// Carries both target names whatever the mode; the flag between them tells which one applies. The
// widgets are read afresh on each call, once for the check and once for the run.
datashift::InputPaths TFormDtIMain::Paths() const
{
    return datashift::InputPaths{m_ui->Ed_ReadDB->text(), m_ui->Rbtn_NewDB->isChecked(), m_ui->Ed_NewDBName->text(),
                                 m_ui->Ed_MergeDBName->text()};
}

// Null for a field without an edit, so callers must test the result.
QLineEdit* TFormDtIMain::EditOf(datashift::InputField field) const
{
    switch (field) {
        case datashift::InputField::ReadDb:
            return m_ui->Ed_ReadDB;
        case datashift::InputField::NewDbName:
            return m_ui->Ed_NewDBName;
        case datashift::InputField::MergeDbName:
            return m_ui->Ed_MergeDBName;
        default:
            return nullptr;
    }
}

bool TFormDtIMain::CheckInputData()
{
    datashift::InputCheck check;
    {
        const auto busy = BusyCursor(Qt::WaitCursor);
        setEnabled(false);
        check = datashift::CheckInputData(Paths());
        // Enabled again before the message and the focus change, since a disabled edit cannot take
        // the focus.
        setEnabled(true);
    }
    if (check.ok)
        return true;
    ShowError(kDbConverterTitle, check.message);
    if (QLineEdit* edit = EditOf(check.focus))
        edit->setFocus();
    return false;
}

void TFormDtIMain::Btn_ExecClick()
{
    if (!CheckInputData())
        return;
    datashift::ExecOutcome outcome;
    {
        const auto busy = BusyCursor(Qt::WaitCursor);
        // Line() lets events through during the run, and a disabled window keeps a click or Enter
        // from starting a second run inside the first.
        setEnabled(false);
        WaitFormProgress progress;
        const datashift::NewDbOptions options{m_ui->Chk_WinPass40->isChecked(), m_ui->Chk_FixedSPass->isChecked()};
        outcome = datashift::ExecuteConversion(Paths(), options, progress);
        // Success needs both conditions. A run that completed with an error shows only that error,
        // after the window is enabled again, and one that neither completed nor left an error ends
        // without a message.
        if (outcome.completed && outcome.error.isEmpty())
            ShowInfo(kDbConverterTitle, QStringLiteral("データの移行が完了しました。"));
        setEnabled(true);
    }
    if (!outcome.error.isEmpty())
        ShowError(kDbConverterTitle, outcome.error);
    repaint();
}

}  // namespace kav
