#pragma once
// The connection settings of the remote status check: a local folder, or a
// share with its user name and password. OK stores them into the settings
// record (the credentials enciphered) and writes the record at once. The
// texts in clear live only while the dialog is open: closing clears them.

#include "core/ui_qt/kav_dialog.h"

#include <memory>

namespace Ui {
class TFormRemoteSettings;
}

namespace kav {

struct TKavSettingsBlock;

class TFormRemoteSettings : public KavDialog {
    Q_OBJECT
public:
    explicit TFormRemoteSettings(QWidget* parent = nullptr);
    ~TFormRemoteSettings() override;

    // The values shown, in clear (mode 1 local, otherwise share); Cancel
    // restores them.
    void SetRemoteSettings(const QString& path, const QString& user, int mode, const QString& password);
    // Shows the password in clear at each showing (the ShowPassword option).
    void SetShowPasswordDefault(bool show) { m_showPassword = show; }

protected:
    void Opened() override;
    void hideEvent(QHideEvent* event) override;

private:
    void OnModeChanged();
    void OnOpenDir();
    void OnShowPassword();
    void OnOk();
    void OnCancel();
    void Restore();

    const std::unique_ptr<Ui::TFormRemoteSettings> m_ui;
    QString m_path, m_user, m_password;
    int m_mode = 0;
    bool m_showPassword = false;
};

}  // namespace kav
