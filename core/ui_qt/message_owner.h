#pragma once
// The form in front that owns message boxes and the wait form (gActiveForm),
// seen as a widget. Every dialog registers itself when shown; the main window
// again after each modal dialog.

class QWidget;

namespace kav {

void SetMessageOwner(QWidget* form);
// The registered form while it exists, else none.
[[nodiscard]] QWidget* MessageOwner();

}  // namespace kav
