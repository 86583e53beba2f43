#pragma once
// Reading chosen areas of the card in the reader back into the current
// user's rows (command 310); the main window stores them afterwards.

#include "card/areas/kav_area_slots.h"
#include "core/ui_qt/kav_dialog.h"

#include <memory>

namespace Ui {
class TFormKeyRead;
}

namespace kav {

class TFormKeyRead : public KavDialog {
    Q_OBJECT
public:
    explicit TFormKeyRead(QWidget* parent = nullptr);
    ~TFormKeyRead() override;

    void Btn_ExecClick();

protected:
    void Opened() override;

private:
    void ErrorEnding(const QString& message);

    const std::unique_ptr<Ui::TFormKeyRead> m_ui;
    PasswordBuffers m_buffers;
};

}  // namespace kav
