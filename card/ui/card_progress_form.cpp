#include "card/ui/card_progress_form.h"

#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/input_discard.h"
#include "core/ui_qt/wait_form.h"

namespace kav {

WaitFormProgress::WaitFormProgress()
    : m_pump({}, {}, [] {
          DiscardPendingInput();
          SetScreenCursor(Qt::WaitCursor);
      })
{
}

void WaitFormProgress::SetWaitText(const QString& text)
{
    if (FormWait == nullptr || !FormWait->isVisible()) {
        return;
    }
    FormWait->SetText(text);
    // Paint now: the GUI thread stays busy with the card until the next pump.
    FormWait->repaint();
}

void WaitFormProgress::PumpMessages()
{
    m_pump.PumpEvents();
}

}  // namespace kav
