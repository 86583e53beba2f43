#pragma once
// Typing limits of line edits that never cut what the program shows: a stored
// value longer than its field's limit is shown whole and stays as it is until
// the user edits it. QLineEdit's own maximum length cuts any text set into it;
// this limit governs typing only: typing and pasting may replace or remove
// characters of a longer value but never make the text longer than the limit
// or than it already was.

#include <QString>

class QLineEdit;

namespace kav {

// Gives the edit a typing limit of `chars` characters (0: none).
void SetTypingLimit(QLineEdit* edit, int chars);
// The edit's typing limit: the one set above, else QLineEdit's maximum length.
[[nodiscard]] int TypingLimit(const QLineEdit* edit);
// Sets the edit's text whole, however long, as a value the user did not type.
void ShowStoredText(QLineEdit* edit, const QString& text);

}  // namespace kav
