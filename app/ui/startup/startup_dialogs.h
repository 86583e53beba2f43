#pragma once
// The three small dialogs the main window keeps for the whole run: the
// initial settings of a new database, the forced owner-password change
// settings, and the version dialog.

#include "app/dialog_rules.h"

#include "core/ui_qt/kav_dialog.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TFormInit;
class TFormPWForce;
class TFormVersion;
}  // namespace Ui

namespace kav {

// A dialog that can be left only with OK: no close box, Escape does nothing.
class OkOnlyDialog : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;

protected:
    void reject() override {}
    void closeEvent(QCloseEvent* event) override;
};

class TFormInit : public OkOnlyDialog {
    Q_OBJECT
public:
    explicit TFormInit(QWidget* parent = nullptr);
    ~TFormInit() override;

    // Shows the dialog from the initial states; returns the choices.
    InitialChoices Ask();
    // Resets the boxes to their initial states (each showing does).
    void ResetChoices();
    InitialChoices Choices() const;

private:
    const std::unique_ptr<Ui::TFormInit> m_ui;
};

class TFormPWForce : public OkOnlyDialog {
    Q_OBJECT
public:
    explicit TFormPWForce(QWidget* parent = nullptr);
    ~TFormPWForce() override;

    void SetValues(const PwForceValues& values);
    PwForceValues Values() const;

private:
    void OnForceClicked();
    const std::unique_ptr<Ui::TFormPWForce> m_ui;
};

class TFormVersion : public KavDialog {
    Q_OBJECT
public:
    explicit TFormVersion(QWidget* parent = nullptr);
    ~TFormVersion() override;

    // Fills the labels for the program's version and the open database's flags.
    void Prepare(const QString& fileVersion, const VersionFlagTexts& db);

private:
    const std::unique_ptr<Ui::TFormVersion> m_ui;
};

}  // namespace kav
