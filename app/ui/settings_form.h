#pragma once
// The settings dialog: the open database's settings and the options of the
// program that live in the registry or only in memory.

#include "app/settings_rules.h"
#include "core/ui_qt/kav_dialog.h"

#include <memory>

namespace Ui {
class TFormSettings;
}

namespace kav {

class TFormSettings : public KavDialog {
    Q_OBJECT
public:
    explicit TFormSettings(QWidget* parent = nullptr);
    ~TFormSettings() override;

    // The count the main window's limit item shows; the dialog starts from it.
    void SetShownCount(int count) { m_shownCount = count; }
    // After OK: the count in Ed_ShowCount (0 when it is empty).
    void SetSettingData(int& count) const;

    void OnOk();

protected:
    void Opened() override;

private:
    void Fill(const SettingsValues& values);
    SettingsValues Values() const;
    void ChooseFolder(const QString& caption, QWidget* edit);

    const std::unique_ptr<Ui::TFormSettings> m_ui;
    int m_shownCount = 100;
};

}  // namespace kav
