/*
 * Fills and places the modal list that reports a card run area by area. Nothing is kept between
 * showings: showEvent calls m_source, by default RollBackFailedRun, and ShowRows rebuilds the
 * table from what it returns. ResultDialogInstallation owns the form and registers the handler
 * that runs it, so the form must outlive that registration.
 */
#include "card/ui/result_form.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>

#include "card/driver/kav_carvo.h"
#include "card/driver/kav_result_run.h"
#include "core/state/kav_global.h"
#include "core/ui_qt/list_columns.h"
#include "core/ui_qt/wait_form.h"
#include "ui_result_form.h"

namespace kav {

TFormResult::TFormResult(QWidget* parent)
    : KavDialog(parent), m_ui(std::make_unique<Ui::TFormResult>()), m_source(RollBackFailedRun)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    QFont font = this->font();
    font.setPixelSize(13);
    setFont(font);
    QTableWidget* list = m_ui->ListView_CarvoResult;
    FitColumnsToContents(list);
    list->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &TFormResult::Btn_CloseClick);
}

TFormResult::~TFormResult() = default;

void TFormResult::SetSource(Source source)
{
    m_source = std::move(source);
}

void TFormResult::ShowRows(const ResultFill& fill)
{
    QTableWidget* list = m_ui->ListView_CarvoResult;
    list->clearContents();
    list->setRowCount(int(fill.rows.size()));
    for (int r = 0; r < int(fill.rows.size()); ++r) {
        const ResultRow& row = fill.rows[std::size_t(r)];
        // The table takes ownership of each item and deletes it when it is cleared or replaced, so
        // nothing is freed here.
        list->setItem(r, 0, new QTableWidgetItem(row.name));
        list->setItem(r, 1, new QTableWidgetItem(row.status));
        list->setItem(r, 2, new QTableWidgetItem(row.message));
    }
}

void TFormResult::showEvent(QShowEvent* event)
{
    if (m_source) {
        ShowRows(m_source());
    }
    setWindowTitle(ResultCaption(CommandCode, gRemoteMode, windowTitle()));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // rect() starts at 0,0, so its centre is the distance from the window's corner to its
        // middle.
        move(screen->availableGeometry().center() - rect().center());
    }
    KavDialog::showEvent(event);
}

void TFormResult::Btn_CloseClick()
{
    close();
}

ResultDialogInstallation::ResultDialogInstallation() : m_form(std::make_unique<TFormResult>())
{
    SetResultDialogHandler([form = m_form.get()] {
        // Read before the wait form is closed, so that it comes back only if it was up.
        const bool waitWasUp = gWaitShown;
        if (waitWasUp) {
            CloseWaitForm();
        }
        form->exec();
        if (waitWasUp) {
            ShowWaitForm(QStringLiteral("処理中です..."));
        }
    });
}

ResultDialogInstallation::~ResultDialogInstallation()
{
    // The handler holds a bare pointer to the form; it is removed here because m_form is destroyed
    // right after this body.
    SetResultDialogHandler(nullptr);
}

}  // namespace kav
