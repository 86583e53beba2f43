/*
 * Turns one event and the caller's flag into a hide, a show or nothing. The flag is the one thing
 * changed here, so the caller must carry out each returned action or flag and caret drift apart.
 */
#include "app/caret_steps.h"

namespace kav {

CaretAction CaretStep(bool& caretHidden, CaretEvent event, const CaretContext& context)
{
    switch (event) {
        case CaretEvent::MouseDown:
            // Repeated clicks while the flag is set ask for no second hide.
            if (caretHidden) {
                return CaretAction::None;
            }
            caretHidden = true;
            return CaretAction::Hide;
        case CaretEvent::FocusLost:
            caretHidden = false;
            return CaretAction::Show;
        case CaretEvent::AppActivated:
            if (!context.mainWindowActive || !context.fieldFocused || caretHidden) {
                return CaretAction::None;
            }
            caretHidden = true;
            return CaretAction::Hide;
        case CaretEvent::AppDeactivated:
            if (!context.mainWindowActive || !context.fieldFocused) {
                return CaretAction::None;
            }
            caretHidden = false;
            return CaretAction::Show;
    }
    return CaretAction::None;
}

}  // namespace kav
