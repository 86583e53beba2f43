#include "app/ui/window_run.h"

#include "core/ui_qt/wait_form.h"

#include <QLabel>
#include <QWidget>

namespace kav {

WindowRun::WindowRun(QWidget* window, QLabel* panel, QString waitText, QString countSuffix)
    : m_window(window),
      m_panel(panel),
      m_waitText(std::move(waitText)),
      m_countSuffix(std::move(countSuffix)),
      m_progress([panel](const QString& text) { panel->setText(text); })
{
}

void WindowRun::Begin()
{
    m_window->setEnabled(false);
    ShowWaitForm(m_waitText);
}

void WindowRun::Line(int count)
{
    m_progress.UpdateCount(count, m_countSuffix);
}

void WindowRun::Finish()
{
    // A count held back inside the interval would leave an older one in view.
    m_progress.Flush();
}

void WindowRun::End()
{
    CloseWaitForm();
    m_window->setEnabled(true);
    m_panel->clear();
    m_window->repaint();
}

}  // namespace kav
