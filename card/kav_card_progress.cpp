#include "card/kav_card_progress.h"

namespace kav {
namespace {

CardProgress* gProgress = nullptr;

}  // namespace

void SetCardProgress(CardProgress* progress)
{
    gProgress = progress;
}

void SetWaitText(const QString& text)
{
    if (gProgress != nullptr) {
        gProgress->SetWaitText(text);
    }
}

void PumpMessages()
{
    if (gProgress != nullptr) {
        gProgress->PumpMessages();
    }
}

}  // namespace kav
