/*
 * Runs the login dialog around RunStartupLogin, which decides the outcome. Btn_OKClick passes it
 * the typed ID and password with the dialog disabled, then acts on the returned LoginOutcome: an
 * error text is shown, the focus goes to the field it names, and only ok closes the dialog with
 * Accepted. After a failed attempt the dialog stays open for another try.
 */
#include "card/ui/startup_form.h"

#include <QGuiApplication>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>

#include "card/qdv/startup_login.h"
#include "core/result/kav_message_box.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/input_discard.h"
#include "ui_startup_form.h"

namespace kav {
namespace {

// The password edit masks with "*", whatever the desktop style uses.
class StarPasswordStyle : public QProxyStyle {
public:
    // Only the password character hint is answered here; the other hints go on to the proxied
    // style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return '*';
        }
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

}  // namespace

TFormStartup::TFormStartup(QWidget* parent) : KavDialog(parent), m_ui(std::make_unique<Ui::TFormStartup>())
{
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    auto* style = new StarPasswordStyle;
    // setStyle does not take ownership, so the edit is made the parent and the style is deleted
    // with it.
    style->setParent(m_ui->Ed_AuthBPass);
    m_ui->Ed_AuthBPass->setStyle(style);
    // IDs and passwords are typed as plain characters, never composed.
    m_ui->Ed_AuthBId->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_ui->Ed_AuthBPass->setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(m_ui->Btn_OK, &QPushButton::clicked, this, &TFormStartup::Btn_OKClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormStartup::~TFormStartup() = default;

void TFormStartup::showEvent(QShowEvent* event)
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // The area's own origin is added because it need not be 0,0: with x 100, width 1000 and a
        // dialog 400 wide, the left edge is 100 + 300 = 400.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    KavDialog::showEvent(event);
}

void TFormStartup::Btn_OKClick()
{
    // A click that arrives while an attempt is still running, its message box included, is
    // ignored.
    if (m_busy) {
        return;
    }
    m_busy = true;
    LoginOutcome outcome;
    {
        const auto cursor = BusyCursor(Qt::WaitCursor);
        const InputDiscardScope discard;  // clicks and keys made meanwhile are dropped at its end
        // Disabling takes the focus away; the control that held it gets it back.
        const QPointer<QWidget> focused = focusWidget();
        setEnabled(false);
        outcome = RunStartupLogin(m_ui->Ed_AuthBId->text(), m_ui->Ed_AuthBPass->text());
        // Enabled again before the focus is restored, since a disabled widget cannot take it. The
        // QPointer is null if the widget has gone meanwhile.
        setEnabled(true);
        if (focused) {
            focused->setFocus();
        }
    }
    if (!outcome.error.isEmpty()) {
        // Shown after the inner block has ended, so the input discarding does not cover the box.
        ShowMessageBox(ProgramTitle(), outcome.error, MsgIcon::Error);
    }
    QLineEdit* edit = outcome.focus == LoginFocus::Id         ? m_ui->Ed_AuthBId
                      : outcome.focus == LoginFocus::Password ? m_ui->Ed_AuthBPass
                                                              : nullptr;
    if (edit) {
        // Set last, so the field named by the outcome overrides the focus restored above.
        edit->setFocus();
        if (outcome.selectAll) {
            edit->selectAll();
        }
    }
    m_busy = false;
    if (outcome.ok) {
        accept();
    }
}

}  // namespace kav
