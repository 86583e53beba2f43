#pragma once
// The rename dialog: gives the selected user a new Kav user name, checked as
// a new user's name is.

#include "core/ui_qt/kav_dialog.h"

#include <memory>

namespace Ui {
class TFormChgKavName;
}

namespace kav {

class TFormChgKavName : public KavDialog {
    Q_OBJECT
public:
    explicit TFormChgKavName(QWidget* parent = nullptr);
    ~TFormChgKavName() override;

    void SetOldKavUserName(const QString& name) { m_oldName = name; }
    // The name in the edit (after OK: the new name, trimmed).
    QString NewKavUserName() const;

    // OK: checks the name and renames the user; the dialog stays open on a refusal.
    void OnOk();

protected:
    void Opened() override;

private:
    void Refuse(const QString& message, bool focusEdit);

    const std::unique_ptr<Ui::TFormChgKavName> m_ui;
    QString m_oldName;
};

}  // namespace kav
