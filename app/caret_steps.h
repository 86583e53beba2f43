#pragma once
// The caret of the status bar's path field: kept out of sight while the
// field has the focus, with one flag pairing every hide with one show.

namespace kav {

enum class CaretEvent {
    MouseDown,       // a mouse button pressed in the field
    FocusLost,       // the field lost the focus
    AppActivated,    // the application became active
    AppDeactivated,  // the application was deactivated
};

enum class CaretAction { None, Hide, Show };

struct CaretContext {
    bool mainWindowActive = false;  // the main window is the form in front
    bool fieldFocused = false;      // the field is the window's focused control
};

// The action for an event; updates the caret-hidden flag.
[[nodiscard]] CaretAction CaretStep(bool& caretHidden, CaretEvent event, const CaretContext& context);

}  // namespace kav
