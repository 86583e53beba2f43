#pragma once
// Progress of long card work: the text of the wait form and the message pump
// that keeps the window alive. The card engine holds logic only; the program
// installs the implementation on its forms (card/ui), tests a recording one.

#include <QString>

namespace kav {

class CardProgress {
public:
    virtual ~CardProgress() = default;
    // Shows the text on the wait form when it is up.
    virtual void SetWaitText(const QString& text) = 0;
    // Drops queued mouse and key input, handles the other pending events and
    // shows the hourglass.
    virtual void PumpMessages() = 0;
};

// Installs the implementation (not owned) or none (nullptr); gives the one
// installed before. Card work without one installed ends the program with a
// message: a forgotten progress would leave the window frozen.
CardProgress* SetCardProgress(CardProgress* progress);

void SetWaitText(const QString& text);
void PumpMessages();

}  // namespace kav
