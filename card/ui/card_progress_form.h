#pragma once
// Card progress shown on the program's wait form.

#include "card/records/kav_card_progress.h"

namespace kav {

class WaitFormProgress : public CardProgress {
public:
    void SetWaitText(const QString& text) override;
    void PumpMessages() override;
};

}  // namespace kav
