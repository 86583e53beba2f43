#pragma once
// The converter's main window: the DB info file, the target database (new or
// existing) with its options, and the run.

#include "datashift/input_checks.h"

#include <QWidget>
#include <memory>

namespace Ui {
class TFormDtIMain;
}

class QLineEdit;

namespace kav {

class CenterDialogHook;

class TFormDtIMain : public QWidget {
    Q_OBJECT
public:
    explicit TFormDtIMain(QWidget* parent = nullptr);
    ~TFormDtIMain() override;

    // Checks the two paths; shows the first failure and focuses its edit.
    [[nodiscard]] bool CheckInputData();
    void Btn_ExecClick();

    // The option key was found at start; without it a new database gets no
    // excluded extension-area names.
    [[nodiscard]] bool HasOptions() const { return m_hasOptions; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void Browse(QLineEdit* edit, int dialog);
    void SetTargetMode(bool newDb);
    [[nodiscard]] datashift::InputPaths Paths() const;
    [[nodiscard]] QLineEdit* EditOf(datashift::InputField field) const;

    const std::unique_ptr<Ui::TFormDtIMain> m_ui;
    std::unique_ptr<CenterDialogHook> m_centerHook;
    bool m_hasOptions = false;
};

}  // namespace kav
