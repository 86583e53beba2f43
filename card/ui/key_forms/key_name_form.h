#pragma once
// The shared-key name dialog: readable names for the nine shared keys of one
// standard area, written to (and loaded from) the area's key-name file.

#include "core/ui_qt/kav_dialog.h"

#include <array>
#include <memory>

class QLineEdit;

namespace Ui {
class TFormKeyName;
}

namespace kav {

class TFormKeyName : public KavDialog {
    Q_OBJECT
public:
    explicit TFormKeyName(QWidget* parent = nullptr);
    ~TFormKeyName() override;

    // Loads a key-name file into the edits and the combo (the button's work
    // after the file was chosen).
    void LoadKeyNameFile(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Btn_OKClick();
    void Btn_FileDirClick();
    void BBtn_OpenKeyFileClick();
    void Recolour(int index);
    QLineEdit* KeyEdit(int index) const;

    const std::unique_ptr<Ui::TFormKeyName> m_ui;
    std::array<bool, 9> m_changed{};
    QString m_lastFileName;
};

}  // namespace kav
