#pragma once
// The extension-function flags of a logon area as check boxes; the property
// dialog fills it with SetGroupFunc, shows it and reads it back with
// GetGroupFunc unless it was cancelled.

#include "core/ui_qt/kav_dialog.h"

#include <QString>
#include <memory>

namespace Ui {
class TFormGroupFunc;
}

namespace kav {

class TFormGroupFunc : public KavDialog {
    Q_OBJECT
public:
    explicit TFormGroupFunc(QWidget* parent = nullptr);
    ~TFormGroupFunc() override;

    // The flag text (its first seven characters count).
    void SetGroupFunc(const QString& flags);
    // Exactly seven characters.
    [[nodiscard]] QString GetGroupFunc() const;

protected:
    void Opened() override;

private:
    void Chk_PriorityKeyClick();

    const std::unique_ptr<Ui::TFormGroupFunc> m_ui;
};

}  // namespace kav
