#pragma once
// Input limits of the main window's edits, counted in display units: a
// full-width character counts 2, any other 1. The rules for typed and pasted
// text are plain functions so that they are tested without a widget.

#include <QString>

namespace kav {

// Tag of the serial-number search edit: pasted text must be printable ASCII.
constexpr int kEditTagHalfWidthOnly = 1000;
// Tag of the file-path fields: the limit counts characters, not display units.
constexpr int kEditTagCharCount = 999;

[[nodiscard]] int CharUnits(char32_t ch);
[[nodiscard]] int TextUnits(const QString& text);

// What an edit holds when text is typed or pasted into it.
struct EditState {
    QString text;
    int selectionStart = 0;  // in UTF-16 units
    int selectionLength = 0;
    int maxLength = 0;  // 0: no limit
    int tag = 0;
    bool inputMethodDisabled = false;
};

// MaxLength (or the units of a longer text) minus the units of the text plus
// those of the selection (which the new text replaces): never below 0, so a
// text already past the limit takes no more than what replaces a selection.
[[nodiscard]] int FreeUnits(const EditState& edit);

// What a paste does.
struct PasteOutcome {
    enum Kind {
        Nothing,  // nothing is pasted
        Insert,   // `text` replaces the selection
        Refused,  // `message` is shown and nothing is pasted
    } kind = Nothing;
    QString text;
    QString message;
};

[[nodiscard]] PasteOutcome PasteIntoEdit(const EditState& edit, bool clipboardHasText, const QString& clipboard);

// Whether a typed character is accepted; refused ones are dropped silently.
[[nodiscard]] bool AcceptTypedChar(const EditState& edit, char32_t ch);

}  // namespace kav
