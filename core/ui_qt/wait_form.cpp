#include "core/ui_qt/wait_form.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "core/result/kav_message_box.h"
#include "core/ui/dialog_placement.h"
#include "core/ui_qt/center_dialog_hook.h"
#include "core/ui_qt/message_owner.h"

namespace kav {

TFormWait* FormWait = nullptr;
bool gWaitShown = false;

namespace {
constexpr int kClientWidth = 394;
constexpr int kClientHeight = 122;
}  // namespace

TFormWait::TFormWait()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_panel(new QLabel(this))
{
    setObjectName("FormWait");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ProgramTitle());  // each program's own caption
    QFont font("MS UI Gothic");
    font.setPixelSize(15);
    setFont(font);
    setFixedSize(kClientWidth, kClientHeight);
    m_panel->setObjectName("Pan_Wait");
    m_panel->setAlignment(Qt::AlignCenter);
    m_panel->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
}

TFormWait::~TFormWait()
{
    if (FormWait == this) {
        FormWait = nullptr;
    }
}

void TFormWait::closeEvent(QCloseEvent* event)
{
    // The form frees itself once closed; nobody may reach it from now on.
    if (FormWait == this) {
        FormWait = nullptr;
    }
    QWidget::closeEvent(event);
}

void TFormWait::SetText(const QString& text)
{
    m_panel->setText(text);
}

QString TFormWait::Text() const
{
    return m_panel->text();
}

void ShowWaitForm(const QString& text)
{
    auto* form = new TFormWait();
    FormWait = form;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screenRect = screen ? screen->geometry() : QRect(0, 0, kClientWidth, kClientHeight);
    const QWidget* owner = MessageOwner();
    const QRect ownerRect = owner ? owner->frameGeometry() : screenRect;
    form->move(PlaceWaitForm(ownerRect, form->size(), DesktopWorkArea(), screenRect));
    form->SetText(text);
    form->show();
    // Let the form paint before the run takes the thread again; input waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    gWaitShown = true;
}

void SetWaitFormText(const QString& text)
{
    if (FormWait) {
        FormWait->SetText(text);
    }
}

void CloseWaitForm()
{
    if (gWaitShown && FormWait) {
        FormWait->close();
    }
    gWaitShown = false;
}

}  // namespace kav
