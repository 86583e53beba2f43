#pragma once
// "ログオン緊急パスワードの作成": the emergency code and password of a date for
// a listed logon user (or the code alone), and with the option of several
// days the emergency code list.

#include "core/ui_qt/kav_dialog.h"
#include "remote/logon_data_item.h"

#include <memory>

namespace Ui {
class TFormLogonPass;
}

namespace kav {

class TFormLogonPass : public KavDialog {
    Q_OBJECT
public:
    explicit TFormLogonPass(QWidget* parent = nullptr);
    ~TFormLogonPass() override;

    // The logon user name the search starts with (code page 932, at most 20 bytes).
    void SetCreateCondition(const QString& logonUser);

    [[nodiscard]] const TLogonDataList& Rows() const { return m_rows; }
    void Btn_SearchClick();
    // Generates the codes; false when a check refused or the run failed.
    bool Btn_ExecClick();

protected:
    void Opened() override;

private:
    void OnRowSelected();

    const std::unique_ptr<Ui::TFormLogonPass> m_ui;
    TLogonDataList m_rows;
    QString m_presetLogonUser;
    QString m_winPassword;
    bool m_winPassAuto = false;
};

}  // namespace kav
