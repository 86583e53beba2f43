#pragma once
// The users with a pending remote update, checked against their status
// files (602) or cancelled (603). The dialog frees itself when it closes.

#include "core/ui_qt/kav_dialog.h"
#include "core/ui_qt/run_progress.h"
#include "remote/remote_check.h"

#include <memory>

class QLabel;

namespace Ui {
class TFormRemoteCheck;
}

namespace kav {

class TFormRemoteCheck : public KavDialog, private RemoteRunView {
    Q_OBJECT
public:
    // command: 602 check, 603 cancel; standAlone: the RemoteStandAlone option.
    TFormRemoteCheck(int command, bool standAlone, QWidget* parent = nullptr);
    ~TFormRemoteCheck() override;

    // Fills the list with the pending users; false with the message.
    [[nodiscard]] bool GetUserListData(QString& error);
    [[nodiscard]] const TRemoteDataList& Rows() const { return m_rows; }
    [[nodiscard]] QString PanelText(int panel) const;
    // The execute button and menu entry.
    void Execute();

protected:
    void Opened() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetWaitText(const QString& text) override;
    void SetProgressText(const QString& text) override;
    void RowChanged(int row) override;
    void ShowRow(int row);

    const std::unique_ptr<Ui::TFormRemoteCheck> m_ui;
    const int m_command;
    const bool m_standAlone;
    TRemoteDataList m_rows;
    RemoteCredentials m_credentials;
    QLabel* m_panel0 = nullptr;
    QLabel* m_panel1 = nullptr;
    // Status panel 1 during a run.
    RunProgress m_progress;
};

}  // namespace kav
