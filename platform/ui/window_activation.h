#pragma once
// Brings a program's main window forward when a second start asks for it.

class QWidget;

namespace kav::platform {

// Restores the window from minimised or hidden, raises it and gives it focus.
void BringWindowForward(QWidget* window);

}  // namespace kav::platform
