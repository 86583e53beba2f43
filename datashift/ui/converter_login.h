#pragma once
// The converter's B-administrator login: the shared login with the
// converter's caption, whose Cancel is not bound to Escape (only the button
// or closing the window ends the program).

#include "card/ui/startup_form.h"

namespace kav {

class ConverterLogin : public TFormStartup {
    Q_OBJECT
public:
    explicit ConverterLogin(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The window a second start brings forward: the login while it is up,
// otherwise the main window.
[[nodiscard]] QWidget* WindowToActivate(QWidget* login, QWidget* mainWindow);

}  // namespace kav
