#pragma once
// The property dialog: creating, editing, copying and showing a Kav user and
// issuing, updating, deleting, invalidating or rewriting its card. The main
// window opens it modally for 201, 202, 203, 205, 300, 303, 310 and 311 after
// the command road loaded the current user's rows. Split by concern:
// property_form.cpp (modes, fields, copy and paste), property_form_tasks.cpp
// (area tasks and their colours), property_form_exec.cpp (checks and run),
// property_form_area_names.cpp (the area-name dialog from the property dialog).

#include "app/property/property_checks.h"
#include "app/property/property_exec.h"
#include "core/ui_qt/kav_dialog.h"

#include <QDate>
#include <QString>
#include <array>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QStringListModel;
class QTimer;
class QWidget;

namespace Ui {
class TFormProperty;
}

namespace kav {

class KavEdit;
class TFormAreaName;
class TFormGroupFunc;

class TFormProperty : public KavDialog {
    Q_OBJECT
public:
    explicit TFormProperty(QWidget* parent = nullptr);
    ~TFormProperty() override;

    // Fills the controls from the current user's rows and sets the mode of CommandCode.
    void SetupPropertyMode();
    // The execute button.
    void Btn_ExecClick();

    // "Today" for the date checks; tests set it.
    void SetToday(std::function<QDate()> today) { m_today = std::move(today); }
    // The remote parameters dialog; tests replace it.
    void SetRemoteStarter(std::function<bool(char (&)[17], QString&)> starter) { m_startRemote = std::move(starter); }
    // Writes that commit with the user's row (a read-back: the deletion of the row it replaces).
    void SetWriteAlongside(std::function<int(QString&)> write) { m_writeAlongside = std::move(write); }
    // The real text of the Windows-password field.
    QString HiddenWindowsPassword() const { return m_hiddenWinPass; }
    // The chosen full path of a file field (Ed_UAreaFile, Ed_Ext1File ..).
    QString ChosenPath(const QString& field) const;
    void SetFileEdit(const QString& path, KavEdit* edit);

    // The whole form without scrolling: the width of its contents and their
    // height, which the screen may cut short (the form then scrolls).
    QSize sizeHint() const override;

protected:
    void Opened() override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // property_form.cpp
    void ConnectControls();
    void SetUpEdits();
    void AfterShown();
    void ApplyMode();
    void ApplyMode300();
    // Whether the user's stored row has a card bound (a key status or a serial).
    bool CardBound() const;
    void FillAreaNames();
    void FillStdArea(int n);
    void FillLogonArea();
    void SetFingerprintField();
    void SetPasswordFieldsOff();
    void FillFixedGroups();
    void CheckExtFilesOnShow();
    void ClearAreaControls();
    void Btn_CopyClick();
    void Btn_PasteClick();
    void Btn_GroupFuncClick();
    void ChooseFile(int area);
    void StdAreaNameSelected(int n);
    void DateChanged(int picker);
    void UpdateExecEnabled();
    void FingerprintClicked();
    void WindowsPassEdited(const QString& shown);
    void MaskWindowsPass();

    // property_form_area_names.cpp
    void Btn_StdAreaNameClick();

    // property_form_tasks.cpp
    void SetupTaskCombo(int area, int state);
    void TaskSelected(int area);
    void UpdateAreaControls(int area);
    void UpdateStdAreaControls(int n);
    void UpdateLogonAreaControls();
    void UpdateUserAreaControls();
    void UpdateExtAreaControls(int n);
    void CoupleUserAreaToLogon();
    void UpdateIssuePasswordFields();
    void BulkSelect(int bulk);
    void WinPassByHandClicked();
    void WinPassAutoClicked();
    void WinPWNotUpdateClicked();
    void SetAreaPanelColour(QWidget* panel, uint16_t code, bool open);
    void SetFieldOpen(QWidget* field, bool open);
    bool AnyComboShowsIssue() const;

    // property_form_exec.cpp
    PropertyStdData StdControls(int n) const;
    PropertyInput GatherInput() const;
    PropertyData GatherData() const;
    void ApplyTrimmed(const PropertyInput& in);
    void FocusField(const QString& name);
    void CardWork(bool on);
    void Finish(const PropertyRun& run);
    // After a card run: the input panels are closed, and 実行 too unless execToo is false.
    void CloseInput(bool execToo);
    void SetStateLabel(int area, bool issued);
    // Each area's state label as the register records it after a run.
    void ShowRecordedStates(const std::array<bool, kAreaCount>& onCard);

    // Helpers over the controls by area number (0..8).
    QComboBox* TaskCombo(int area) const;
    QLabel* StateLabel(int area) const;
    QWidget* AreaPanel(int area) const;
    int AreaState(int area) const;
    bool AreaHasData(int area) const;
    bool Issued(int area) const;
    bool FixedIssuer() const;

    const std::unique_ptr<Ui::TFormProperty> m_ui;
    QStringListModel* m_areaNames = nullptr;  // shared by the four name combos
    TFormGroupFunc* m_groupFunc = nullptr;
    TFormAreaName* m_areaNameForm = nullptr;
    QTimer* m_maskTimer = nullptr;
    std::function<QDate()> m_today;
    std::function<bool(char (&)[17], QString&)> m_startRemote;
    std::function<int(QString&)> m_writeAlongside;

    std::array<QString, 4> m_paths;  // user area, ext1..ext3
    std::array<bool, 3> m_extMissing{};
    std::array<bool, 3> m_extExcluded{};
    QString m_hiddenWinPass;
    QString m_shownWinPass;
    int m_leadingPicker = -1;
    bool m_couplingStopped = false;
    bool m_coupling = false;
    bool m_bulk = false;
    bool m_paste = false;
    bool m_settingUp = false;
    bool m_lastRunOk = false;     // the last execute of this showing succeeded
    bool m_lastRunFailed = false; // the last execute stopped with a message
    // The card got what the register could not record: the next execute records it.
    std::optional<UnrecordedRun> m_unrecorded;
    int m_bulkPressedWhileChecked = 0;
};

}  // namespace kav
