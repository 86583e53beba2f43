#pragma once
// "ログオンユーザー登録ファイル作成": searches the users with a logon area,
// lists them checked, and writes the registration files of the checked users,
// one file for all or one file per user.

#include "core/ui_qt/kav_dialog.h"
#include "remote/logon_data_item.h"
#include "remote/logon_file_writer.h"

#include <memory>

class QLabel;

namespace Ui {
class TFormLogonFile;
}

namespace kav {

class TFormLogonFile : public KavDialog {
    Q_OBJECT
public:
    explicit TFormLogonFile(QWidget* parent = nullptr);
    ~TFormLogonFile() override;

    [[nodiscard]] const TLogonDataList& Rows() const { return m_rows; }
    [[nodiscard]] QString PanelText(int panel) const;

    void Btn_SearchClick();
    // Writes the files of the checked rows; false when refused, cancelled or failed.
    bool CreateLogonFiles(LogonFileMode mode);

private:
    void Btn_CreateClick();
    [[nodiscard]] QString StartFolder() const;
    void SelectRow(int row);
    [[nodiscard]] bool SelectSaveFile(QString& path);
    [[nodiscard]] bool SelectSaveFolder(QString& folder);

    const std::unique_ptr<Ui::TFormLogonFile> m_ui;
    TLogonDataList m_rows;
    QLabel* m_panel0;
    QLabel* m_panel1;
};

}  // namespace kav
