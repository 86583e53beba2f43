#pragma once
// Remote update files for the users of a CSV list: the administrator opens a
// list in issue or update mode, sees each line checked, types one issuer and
// one owner password for all users and has one file written per good line.

#include "core/ui_qt/kav_dialog.h"
#include "core/ui_qt/run_progress.h"
#include "remote/rovex_run.h"

#include <memory>

class QLabel;

namespace Ui {
class TFormRovex;
}

namespace kav {

class TFormRovex : public KavDialog, private RovexRunView {
    Q_OBJECT
public:
    explicit TFormRovex(QWidget* parent = nullptr);
    ~TFormRovex() override;

    // The open commands: the file dialog, then LoadFile.
    void OpenFile(RovexMode mode);
    // Lists the file's lines; the execute commands are enabled when some line
    // can be issued or updated. Errors are shown.
    bool LoadFile(RovexMode mode, const QString& path);
    // The execute button and menu entry.
    void Execute();

    [[nodiscard]] const TRovexDataList& Rows() const { return m_rows; }
    [[nodiscard]] QString PanelText(int panel) const;

    void done(int result) override;

protected:
    void Opened() override;

private:
    void LinesCounted(int lines) override;
    void FilesCounted(int files) override;
    void ShowRow(int row) override;
    void RowChanged(int row) override;
    void PumpMessages() override;
    void SetExecuteEnabled(bool enabled);
    void ShowPasswords(bool visible);

    const std::unique_ptr<Ui::TFormRovex> m_ui;
    TRovexDataList m_rows;
    RovexMode m_mode = RovexMode::Issue;
    QString m_path;
    QString m_folder;  // where the next open dialog starts
    QLabel* m_panel0 = nullptr;
    QLabel* m_panel1 = nullptr;
    // Panel 0 and the window kept painted during a pass.
    RunProgress m_progress;
};

}  // namespace kav
