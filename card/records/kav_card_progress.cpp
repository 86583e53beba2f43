/*
 * Forwards wait texts and message pumping to the one installed CardProgress, which must be
 * installed first and outlive its use.
 */
#include "card/records/kav_card_progress.h"

#include <QtGlobal>

namespace kav {
namespace {

CardProgress* gProgress = nullptr;

CardProgress& Progress()
{
    if (gProgress == nullptr) {
        qFatal("No card progress is installed: the program must install one (SetCardProgress) before card work.");
    }
    return *gProgress;
}

}  // namespace

// Returns the previous one so that a caller can put it back afterwards.
CardProgress* SetCardProgress(CardProgress* progress)
{
    CardProgress* const previous = gProgress;
    gProgress = progress;
    return previous;
}

void SetWaitText(const QString& text)
{
    Progress().SetWaitText(text);
}

void PumpMessages()
{
    Progress().PumpMessages();
}

}  // namespace kav
