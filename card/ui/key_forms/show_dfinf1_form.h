#pragma once
// The card status dialog: what the card in the reader says about itself
// (kind, serial, last update, each area's state, fingerprint use) and
// whether its issue record agrees with the area names on it.

#include "core/ui_qt/kav_dialog.h"

#include <memory>

namespace Ui {
class TFormShowDFINF1;
}

namespace kav {

class TFormShowDFINF1 : public KavDialog {
    Q_OBJECT
public:
    explicit TFormShowDFINF1(QWidget* parent = nullptr);
    ~TFormShowDFINF1() override;

    // Fills the labels from the card data read last (DFINF1, the serial in
    // the user row, the area names in the rows).
    void FillView();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Btn_ReloadClick();
    void ClearView();

    const std::unique_ptr<Ui::TFormShowDFINF1> m_ui;
};

// Reads the card's DFINF1, serial and area names into the globals the
// dialog shows; false with a message when one of them fails.
[[nodiscard]] bool ReadCardStatus(QString& message);

}  // namespace kav
