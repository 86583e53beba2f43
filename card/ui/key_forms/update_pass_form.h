#pragma once
// The password change of a user's card: the issuer password (304) or the
// owner password (305) of every issued area, on the card or, in remote mode,
// as a remote update file.

#include "card/areas/kav_area_slots.h"
#include "core/ui_qt/kav_dialog.h"
#include "core/users/kav_user_records.h"

#include <memory>
#include <optional>

namespace Ui {
class TFormUpdatePass;
}

namespace kav {

class TFormUpdatePass : public KavDialog {
    Q_OBJECT
public:
    explicit TFormUpdatePass(QWidget* parent = nullptr);
    ~TFormUpdatePass() override;

    void Btn_ExecClick();

protected:
    void Opened() override;

private:
    [[nodiscard]] bool CheckPassword(QString& message);
    [[nodiscard]] bool SetTargetArea(QString& message);
    void ErrorEnding(const QString& message);
    void ClearInput();
    void RecordUnrecorded();
    void ChangedEnding(const QString& shortfall, bool aborted);

    // A change the card took and the register missed: the rows it was to
    // write, recorded by the next 実行 without the card (the card's areas
    // no longer take the passwords the fields hold).
    struct UnrecordedChange {
        TKavUserRecords rows;
        QString shortfall;
        bool aborted = false;
    };

    const std::unique_ptr<Ui::TFormUpdatePass> m_ui;
    PasswordBuffers m_buffers;
    std::optional<UnrecordedChange> m_unrecorded;
};

}  // namespace kav
