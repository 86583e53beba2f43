#pragma once
// The password change of a user's card: the issuer password (304) or the
// owner password (305) of every issued area, on the card or, in remote mode,
// as a remote update file.

#include "card/areas/kav_area_slots.h"
#include "core/ui_qt/kav_dialog.h"

#include <functional>
#include <memory>

namespace Ui {
class TFormUpdatePass;
}

namespace kav {

class TFormUpdatePass : public KavDialog {
    Q_OBJECT
public:
    explicit TFormUpdatePass(QWidget* parent = nullptr);
    ~TFormUpdatePass() override;

    // Remote mode asks for the remote parameters of the user's serial;
    // false (with its message) when the administrator cancelled.
    using RemoteParamsAsk = std::function<bool(const QString& serial, QString& message)>;
    void SetRemoteParamsAsk(RemoteParamsAsk ask) { m_remoteAsk = std::move(ask); }

    void Btn_ExecClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] bool CheckPassword(QString& message);
    [[nodiscard]] bool SetTargetArea(QString& message);
    void ErrorEnding(const QString& message);
    void ClearInput();

    const std::unique_ptr<Ui::TFormUpdatePass> m_ui;
    PasswordBuffers m_buffers;
    RemoteParamsAsk m_remoteAsk;
};

}  // namespace kav
