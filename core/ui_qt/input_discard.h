#pragma once
// Mouse and keyboard input made while a card or QDV run keeps the GUI thread
// busy must not act once the run is over. Qt queues such input and delivers
// it later; these pieces throw it away instead.

#include <QObject>

namespace kav {

// True for mouse, wheel, key, touch and shortcut events.
[[nodiscard]] bool IsUserInputEvent(const QObject* receiver, int eventType);

// Delivers every event already queued, dropping the user input among it.
void DiscardPendingInput();

// While alive, user input delivered to the program is dropped; at its end the
// input still queued is dropped too.
class [[nodiscard]] InputDiscardScope : public QObject {
public:
    InputDiscardScope();
    ~InputDiscardScope() override;
    InputDiscardScope(const InputDiscardScope&) = delete;
    InputDiscardScope& operator=(const InputDiscardScope&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kav
