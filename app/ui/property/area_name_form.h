#pragma once
// The area-name dialog: lists the database's catalogue of standard-area
// names with their subcodes, adds a name and deletes one that no area uses.

#include "core/ui_qt/kav_dialog.h"

#include <memory>

namespace Ui {
class TFormAreaName;
}

namespace kav {

class TFormAreaName : public KavDialog {
    Q_OBJECT
public:
    explicit TFormAreaName(QWidget* parent = nullptr);
    ~TFormAreaName() override;

    // The dialog ends with OK in every case.
    void reject() override { accept(); }

    void AddName();
    void DeleteName();

protected:
    void Opened() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillList();
    void OnSelectionChanged();
    void UpdateDeleteButton();
    bool Reload();
    bool UseSubcode() const;

    const std::unique_ptr<Ui::TFormAreaName> m_ui;
    int m_selected = -1;  // position in the catalogue of the selected row
};

}  // namespace kav
