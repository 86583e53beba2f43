#pragma once
// Card progress shown on the program's wait form.

#include "card/records/kav_card_progress.h"
#include "core/ui_qt/run_progress.h"

namespace kav {

class WaitFormProgress : public CardProgress {
public:
    WaitFormProgress();
    void SetWaitText(const QString& text) override;
    // At most once an interval: a run over many users calls it for each.
    void PumpMessages() override;

private:
    RunProgress m_pump;
};

}  // namespace kav
