// The status bar's path field: its caret is kept out of sight while the
// administrator clicks into it, shown again when the field or the
// application loses the focus, and the bar's hints name what is under the
// mouse.
#include "app/ui/main_window/main_window.h"

#include "app/ui/event_watcher.h"
#include "app/ui/kav_edit.h"
#include "core/state/kav_global.h"
#include "ui_main_window.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QStatusBar>
#include <QToolTip>

namespace kav {

void TFormStavoMain::SetUpPathField()
{
    new EventWatcher(m_pathField, [this](QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress) {
            OnCaretEvent(CaretEvent::MouseDown);
        } else if (event->type() == QEvent::FocusOut) {
            OnCaretEvent(CaretEvent::FocusLost);
        } else if (event->type() == QEvent::ToolTip) {
            // The whole path, however much of it the field shows.
            m_pathField->setToolTip(m_fieldPath);
        }
        return false;
    });
    new EventWatcher(m_ui->StatusBar_Main, [this](QEvent* event) {
        return event->type() == QEvent::ToolTip && OnStatusBarToolTip(static_cast<QHelpEvent*>(event));
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            OnCaretEvent(CaretEvent::AppActivated);
        } else if (state == Qt::ApplicationInactive) {
            OnCaretEvent(CaretEvent::AppDeactivated);
        }
    });
}

void TFormStavoMain::OnCaretEvent(CaretEvent event)
{
    CaretContext context;
    context.mainWindowActive = gActiveForm.data() == this;
    context.fieldFocused = focusWidget() == m_pathField;
    switch (CaretStep(m_caretHidden, event, context)) {
        case CaretAction::Hide:
            m_pathField->SetCaretHidden(true);
            break;
        case CaretAction::Show:
            m_pathField->SetCaretHidden(false);
            break;
        case CaretAction::None:
            break;
    }
}

bool TFormStavoMain::OnStatusBarToolTip(QHelpEvent* event)
{
    // Right of the two panels the path, over panel 0 its count; over panel 1 no hint.
    const int x = event->pos().x();
    QString text;
    if (x > m_statusLayout.panel0 + m_statusLayout.panel1) {
        text = m_fieldPath;
    } else if (x <= m_statusLayout.panel0) {
        text = m_panel0->text();
    }
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPos(), text, m_ui->StatusBar_Main);
    }
    return true;
}

}  // namespace kav
