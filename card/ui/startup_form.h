#pragma once
// The B-administrator login shown once before either program's main window:
// the QDV verifies the ID and password and yields the start-up values.
// OK ends it with Accepted; Cancel, Escape or closing it end the program.

#include <memory>

#include "core/ui_qt/kav_dialog.h"

namespace Ui {
class TFormStartup;
}

namespace kav {

class TFormStartup : public KavDialog {
    Q_OBJECT
public:
    explicit TFormStartup(QWidget* parent = nullptr);
    ~TFormStartup() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Btn_OKClick();

    const std::unique_ptr<Ui::TFormStartup> m_ui;
    bool m_busy = false;
};

}  // namespace kav
