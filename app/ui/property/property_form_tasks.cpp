// The property dialog's area tasks: the items each task combo offers, the
// codes the choices store, the input and colours that follow from them, the
// couplings between areas and the bulk selection.
#include "app/ui/property/property_form.h"

#include "app/command_table.h"
#include "app/property/property_rules.h"
#include "app/ui/kav_edit.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/users/kav_row_fill.h"
#include "ui_property_form.h"

#include <algorithm>

namespace kav {
namespace {

const QColor kGrey(0x80, 0x80, 0x80);

// The colour of the enabled groups; a field or a panel that is disabled
// (itself, or with the panel it is on) always takes the disabled one.
void SetEnabledColour(QPalette& palette, QPalette::ColorRole role, const QColor& colour, const QColor& disabled)
{
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    palette.setColor(QPalette::Disabled, role, disabled);
}

}  // namespace

QComboBox* TFormProperty::TaskCombo(int area) const
{
    QComboBox* combos[] = {m_ui->Comb_TaskStdArea1, m_ui->Comb_TaskStdArea2, m_ui->Comb_TaskStdArea3,
                           m_ui->Comb_TaskStdArea4, m_ui->Comb_TaskLogonArea, m_ui->Comb_TaskUArea,
                           m_ui->Comb_TaskExtArea1, m_ui->Comb_TaskExtArea2, m_ui->Comb_TaskExtArea3};
    return combos[area];
}

QLabel* TFormProperty::StateLabel(int area) const
{
    QLabel* labels[] = {m_ui->Lab_Std1Status,  m_ui->Lab_Std2Status,  m_ui->Lab_Std3Status,
                        m_ui->Lab_Std4Status,  m_ui->Lab_LogonStatus, m_ui->Lab_UAreaStatus,
                        m_ui->Lab_Ext1Status,  m_ui->Lab_Ext2Status,  m_ui->Lab_Ext3Status};
    return labels[area];
}

QWidget* TFormProperty::AreaPanel(int area) const
{
    QWidget* panels[] = {m_ui->Pan_StdArea1, m_ui->Pan_StdArea2, m_ui->Pan_StdArea3,
                         m_ui->Pan_StdArea4, m_ui->Pan_LogonArea, m_ui->Pan_UserArea,
                         m_ui->Pan_ExtArea1, m_ui->Pan_ExtArea2, m_ui->Pan_ExtArea3};
    return panels[area];
}

int TFormProperty::AreaState(int area) const
{
    return gUserRow.areas[area].status;
}

bool TFormProperty::AreaHasData(int area) const
{
    return gUserRow.areas[area].auto_ != 0 && gUserRow.areas[area].status != 6;
}

// The label text is the store for this answer: it is what SetupTaskCombo or ShowRecordedStates
// last put there through SetStateLabel, not the status in gUserRow. The input check and BulkSelect
// rely on it, so the two label texts must stay distinct.
bool TFormProperty::Issued(int area) const
{
    return StateLabel(area)->text() == kIssuedLabel;
}

void TFormProperty::SetFieldOpen(QWidget* field, bool open)
{
    field->setEnabled(open);
    QPalette palette = field->palette();
    const QColor buttonFace = this->palette().color(QPalette::Active, QPalette::Button);
    SetEnabledColour(palette, QPalette::Base, open ? this->palette().color(QPalette::Active, QPalette::Base) : buttonFace,
                     buttonFace);
    field->setPalette(palette);
}

void TFormProperty::SetAreaPanelColour(QWidget* panel, uint16_t code, bool open)
{
    const uint32_t rgb = TaskColorRgb(code);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, rgb != 0 ? QColor::fromRgb(rgb) : this->palette().color(QPalette::Window));
    SetEnabledColour(palette, QPalette::WindowText,
                     open ? this->palette().color(QPalette::Active, QPalette::WindowText) : kGrey, kGrey);
    panel->setAutoFillBackground(true);
    panel->setPalette(palette);
}

void TFormProperty::SetStateLabel(int area, bool issued)
{
    QLabel* label = StateLabel(area);
    label->setText(issued ? kIssuedLabel : kNotIssuedLabel);
    // The style sheet outranks the panel's palette, so an issued label stays blue on a greyed
    // panel. The empty one hands the colour back to the palette.
    label->setStyleSheet(issued ? QStringLiteral("color: #0000FF;") : QString());
}

void TFormProperty::ShowRecordedStates(const std::array<bool, kAreaCount>& onCard)
{
    for (int area = 0; area < kAreaCount; ++area) {
        SetStateLabel(area, onCard[size_t(area)]);
    }
}

void TFormProperty::SetupTaskCombo(int area, int state)
{
    const TaskComboSetup setup = TaskComboFor(CommandCode, state);
    QComboBox* combo = TaskCombo(area);
    combo->clear();
    combo->addItems(setup.items);
    combo->setCurrentIndex(0);
    SetStateLabel(area, setup.issuedLabel);
    if (setup.preselect) {
        combo->setCurrentIndex(1);
    }
    TaskSelected(area);
}

// The code is stored before the controls are updated, since the update methods read gAreaTaskCodes
// and not the combo. A logon choice may come back here once more for the user area through
// CoupleUserAreaToLogon; the user area couples to nothing, so it ends there.
void TFormProperty::TaskSelected(int area)
{
    gAreaTaskCodes[size_t(area)] = TaskCodeForText(TaskCombo(area)->currentText(), CommandCode);
    UpdateAreaControls(area);
    if (m_bulk || CommandCode != cmd::kKeyIssue) {
        return;
    }
    UpdateIssuePasswordFields();
}

// The codes of all areas decide, the strongest first. One issue opens the owner fields whatever
// the other areas do; all areas on nothing goes by what the user already has; another mix is
// judged by its deletes and updates. When none of these applies, the fields stay as they were.
// Ed_PassS1 is not touched here.
void TFormProperty::UpdateIssuePasswordFields()
{
    const auto any = [](uint16_t code) {
        return std::any_of(gAreaTaskCodes.cbegin(), gAreaTaskCodes.cend(), [code](uint16_t c) { return c == code; });
    };
    const bool fixed = FixedIssuer();
    if (any(kTaskIssue)) {
        SetFieldOpen(m_ui->Ed_PassS2, !fixed);
        SetFieldOpen(m_ui->Ed_PassH1, true);
        SetFieldOpen(m_ui->Ed_PassH2, true);
    } else if (std::all_of(gAreaTaskCodes.cbegin(), gAreaTaskCodes.cend(), [](uint16_t c) { return c == kTaskNothing; })) {
        SetFieldOpen(m_ui->Ed_PassS2, !fixed);
        const int set = GetAreaSetState(gUserRow);
        SetFieldOpen(m_ui->Ed_PassH1, set == 0);
        SetFieldOpen(m_ui->Ed_PassH2, set == 0);
        if (set == 2) {
            SetFieldOpen(m_ui->Ed_PassS2, false);
        }
    } else {
        // One delete with eight areas on nothing closes all three fields. A delete beside an
        // update fails this test, and the update branch below then closes Ed_PassS2 and opens the
        // two owner fields.
        const bool onlyDeletes = any(kTaskDelete) && std::all_of(gAreaTaskCodes.cbegin(), gAreaTaskCodes.cend(),
                                                                    [](uint16_t c) {
                                                                        return c == kTaskNothing || c == kTaskDelete;
                                                                    });
        if (onlyDeletes) {
            for (KavEdit* edit : {m_ui->Ed_PassS2, m_ui->Ed_PassH1, m_ui->Ed_PassH2}) {
                SetFieldOpen(edit, false);
            }
        }
        if (any(kTaskUpdate)) {
            SetFieldOpen(m_ui->Ed_PassS2, false);
            SetFieldOpen(m_ui->Ed_PassH1, true);
            SetFieldOpen(m_ui->Ed_PassH2, true);
        }
    }
}

void TFormProperty::UpdateAreaControls(int area)
{
    QComboBox* combo = TaskCombo(area);
    if (!combo->isEnabled() && combo->isHidden()) {
        return;
    }
    if (area < kStdAreaCount) {
        UpdateStdAreaControls(area);
    } else if (area == kAreaLogon) {
        UpdateLogonAreaControls();
    } else if (area == kAreaUArea) {
        UpdateUserAreaControls();
    } else {
        UpdateExtAreaControls(area - kAreaExt1);
    }
}

void TFormProperty::UpdateStdAreaControls(int n)
{
    const uint16_t code = gAreaTaskCodes[size_t(n)];
    const bool open = TaskOpensArea(code, n, CommandCode, AreaState(n));
    const QString suffix = QString::number(n + 1);
    SetAreaPanelColour(AreaPanel(n), code, open);
    SetFieldOpen(findChild<QWidget*>("Comb_StdArea" + suffix), open);
    SetFieldOpen(findChild<QWidget*>("Ed_StdOpId" + suffix), open);
    SetFieldOpen(findChild<QWidget*>("DTPicker_Std" + suffix), open);
    findChild<QWidget*>("Chk_PersonalKey_Std" + suffix)->setEnabled(open);
    for (int k = 0; k < 9; ++k) {
        findChild<QWidget*>(QStringLiteral("Chk_ShareKey0%1_Std%2").arg(k).arg(n + 1))->setEnabled(open);
    }
}

void TFormProperty::UpdateUserAreaControls()
{
    const uint16_t code = gAreaTaskCodes[kAreaUArea];
    const bool open = TaskOpensArea(code, kAreaUArea, CommandCode, AreaState(kAreaUArea));
    // An update keeps the panel text in its normal colour even when the file field is closed.
    SetAreaPanelColour(m_ui->Pan_UserArea, code, open || code == kTaskUpdate);
    SetFieldOpen(m_ui->Ed_UAreaFile, open);
    m_ui->Btn_UAreaFile->setEnabled(open);
}

void TFormProperty::UpdateExtAreaControls(int n)
{
    const int area = kAreaExt1 + n;
    const uint16_t code = gAreaTaskCodes[size_t(area)];
    const bool open = TaskOpensArea(code, area, CommandCode, AreaState(area));
    const QString suffix = QString::number(n + 1);
    auto* keep = findChild<QCheckBox*>("Chk_Ext" + suffix + "NotUpdate");
    keep->setEnabled(code == kTaskUpdate);
    // The tick is set for an excluded file but not taken away when the task changes; the box is
    // then merely disabled.
    if (code == kTaskUpdate && m_extExcluded[size_t(n)]) {
        keep->setChecked(true);
    }
    SetAreaPanelColour(AreaPanel(area), code, open);
    SetFieldOpen(findChild<QWidget*>("Ed_Ext" + suffix + "File"), open);
    findChild<QWidget*>("Btn_Ext" + suffix + "File")->setEnabled(open);
}

// The steps overrule one another, so their order matters. The way of setting the Windows password
// opens one of two fields, a closed area then shuts both, and the no-update choice comes after
// them because it also closes the radio buttons the loop has just opened.
void TFormProperty::UpdateLogonAreaControls()
{
    const uint16_t code = gAreaTaskCodes[kAreaLogon];
    const bool open = TaskOpensArea(code, kAreaLogon, CommandCode, AreaState(kAreaLogon));
    // Compares the panel colour to recognise a group of tasks, so a change of that colour in
    // TaskColorRgb would also change which password fields open.
    const bool inSet = TaskColorRgb(code) == 0xCCEEFF || code == kTaskUpdate;
    if (inSet) {
        const bool automatic = m_ui->RBtn_WinPassAuto->isChecked();
        SetFieldOpen(m_ui->Ed_WindowsPass, !automatic);
        SetFieldOpen(m_ui->Ed_LogonExtCode, automatic);
    } else {
        SetFieldOpen(m_ui->Ed_WindowsPass, false);
        SetFieldOpen(m_ui->Ed_LogonExtCode, false);
        m_ui->Chk_WinPWNotUpdate->setEnabled(false);
    }
    SetAreaPanelColour(m_ui->Pan_LogonArea, code, open);
    for (QWidget* field : std::initializer_list<QWidget*>{
             m_ui->Ed_LogonUserName, m_ui->Ed_LogonAlias, m_ui->Ed_LogonDomain, m_ui->Ed_LogonGroup,
             m_ui->Comb_LogonGroup, m_ui->Ed_LogonGroupFunc, m_ui->DTPicker_Logon, m_ui->Ed_LogonFull,
             m_ui->Ed_LogonComment}) {
        SetFieldOpen(field, open);
    }
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_ui->Chk_LogonLock, m_ui->Chk_LogonLogoff, m_ui->Chk_LogonRemovable, m_ui->Comb_PWForce,
             m_ui->RBtn_WinPassByHand, m_ui->RBtn_WinPassAuto, m_ui->Btn_GroupFunc}) {
        control->setEnabled(open);
    }
    if (!open) {
        SetFieldOpen(m_ui->Ed_WindowsPass, false);
        SetFieldOpen(m_ui->Ed_LogonExtCode, false);
    }
    if (code == kTaskUpdate) {
        m_ui->Chk_WinPWNotUpdate->setEnabled(true);
        if (gSettings.stored.winPassNoUpdate == 1 || m_ui->Chk_WinPWNotUpdate->isChecked()) {
            m_ui->Chk_WinPWNotUpdate->setChecked(true);
            // Called directly because setting a tick that is already there signals nothing, while
            // the loop above has reopened the radio buttons.
            WinPWNotUpdateClicked();
        }
    } else {
        m_ui->Chk_WinPWNotUpdate->setEnabled(false);
    }
    CoupleUserAreaToLogon();
}

// Makes the user area follow the logon area in two cases: an issue when neither has a row, and a
// delete when both have one. A user area that already has the matching task is left alone.
void TFormProperty::CoupleUserAreaToLogon()
{
    const uint16_t logon = gAreaTaskCodes[kAreaLogon];
    const uint16_t uarea = gAreaTaskCodes[kAreaUArea];
    const bool noRows = gUserRow.areas[kAreaLogon].auto_ == 0 && gUserRow.areas[kAreaUArea].auto_ == 0;
    const bool bothRows = gUserRow.areas[kAreaLogon].auto_ != 0 && gUserRow.areas[kAreaUArea].auto_ != 0;
    const bool issuing = logon == cmd::kUserNew || logon == cmd::kUserUpdate || logon == cmd::kUserCopy ||
                         logon == kTaskIssue;
    // A single choice couples the areas without asking the settings; in a bulk selection the
    // setting for the user area must be 1. The delete case below does not look at this.
    const bool together = !m_bulk || gSettings.stored.issueTogether[kAreaUArea] == 1;
    const bool copyIssue = CommandCode != cmd::kKeyRead && noRows && issuing && uarea != kTaskIssue && together;
    const bool copyDelete = bothRows && logon == kTaskDelete && uarea != kTaskDelete;
    if (copyIssue || copyDelete) {
        QComboBox* combo = m_ui->Comb_TaskUArea;
        // The position is copied, not the text, so both combos must offer the same items in the
        // same order. A position past the end is dropped: position 2 with two items leaves the
        // user area unchanged.
        const int position = m_ui->Comb_TaskLogonArea->currentIndex();
        if (position < combo->count()) {
            combo->setCurrentIndex(position);
            TaskSelected(kAreaUArea);
        }
    }
}

bool TFormProperty::AnyComboShowsIssue() const
{
    for (int area = 0; area < kAreaCount; ++area) {
        if (TaskCombo(area)->currentText() == kItemIssue) {
            return true;
        }
    }
    return false;
}

// Sets the task combo of each area from one bulk choice, then the password fields from the
// outcome. m_bulk must stay true through the loop and be cleared on the way out, or TaskSelected
// would go on skipping the password fields. That is why the switch cases break instead of
// returning.
void TFormProperty::BulkSelect(int bulk)
{
    m_bulk = true;
    for (int area = 0; area < kAreaCount; ++area) {
        QComboBox* combo = TaskCombo(area);
        // The logon area comes before the user area, so a coupled choice is already in the user
        // combo when its own position is worked out.
        const int position = BulkTaskIndex(CommandCode, Issued(area), combo->currentIndex(), bulk,
                                           gSettings.stored.issueTogether[area] != 0);
        // Limits the position to the last item: 3 becomes 1 in a combo with two items, and an
        // empty combo gets -1, which is no choice.
        combo->setCurrentIndex(std::min(position, combo->count() - 1));
        TaskSelected(area);
    }
    const bool issue = AnyComboShowsIssue();
    const bool fixed = FixedIssuer();
    const int code = CommandCode;
    switch (bulk) {
        case 0:
            if (code == cmd::kKeyIssue || code == cmd::kKeyInvalidate) {
                const int set = GetAreaSetState(gUserRow);
                SetFieldOpen(m_ui->Ed_PassS1, !fixed);
                SetFieldOpen(m_ui->Ed_PassS2, !fixed && set != 2);
                SetFieldOpen(m_ui->Ed_PassH1, set == 0);
                SetFieldOpen(m_ui->Ed_PassH2, set == 0);
                if (set == 2) {
                    // Emptied as well as closed, because GatherInput reads Ed_PassS2 even when it
                    // is closed.
                    m_ui->Ed_PassS2->clear();
                }
            }
            if (code == cmd::kUserNew || code == cmd::kUserUpdate) {
                m_ui->Chk_FingerPrint->setChecked(false);
            }
            break;
        case 1:
            if (code == cmd::kKeyIssue) {
                SetFieldOpen(m_ui->Ed_PassS1, !fixed);
                SetFieldOpen(m_ui->Ed_PassS2, !fixed);
                SetFieldOpen(m_ui->Ed_PassH1, true);
                SetFieldOpen(m_ui->Ed_PassH2, true);
            }
            break;
        case 2:
            SetFieldOpen(m_ui->Ed_PassS1, !fixed);
            if (!issue) {
                SetFieldOpen(m_ui->Ed_PassS2, false);
            }
            SetFieldOpen(m_ui->Ed_PassH1, true);
            SetFieldOpen(m_ui->Ed_PassH2, true);
            break;
        case 3:
            if (!issue) {
                for (KavEdit* edit : {m_ui->Ed_PassS2, m_ui->Ed_PassH1, m_ui->Ed_PassH2}) {
                    SetFieldOpen(edit, false);
                }
            }
            m_ui->Chk_FingerPrint->setChecked(false);
            break;
        default:
            break;
    }
    m_bulk = false;
}

// Changes the fields when the logon combo is on screen and stands past its first item. A widget is
// not visible until its dialog is shown, so a call during setup has no effect.
void TFormProperty::WinPassByHandClicked()
{
    if (m_ui->Comb_TaskLogonArea->isVisible() && m_ui->Comb_TaskLogonArea->currentIndex() > 0) {
        SetFieldOpen(m_ui->Ed_WindowsPass, true);
        SetFieldOpen(m_ui->Ed_LogonExtCode, false);
    }
}

void TFormProperty::WinPassAutoClicked()
{
    if (m_ui->Comb_TaskLogonArea->isVisible() && m_ui->Comb_TaskLogonArea->currentIndex() > 0) {
        SetFieldOpen(m_ui->Ed_WindowsPass, false);
        SetFieldOpen(m_ui->Ed_LogonExtCode, true);
    }
}

// A kept password closes both fields and the choice between them. Otherwise the radio buttons
// decide: with automatic chosen, Ed_LogonExtCode opens and Ed_WindowsPass closes.
// UpdateLogonAreaControls calls this too, after setting the tick that is read here.
void TFormProperty::WinPWNotUpdateClicked()
{
    const bool keep = m_ui->Chk_WinPWNotUpdate->isChecked();
    gWinPassNoUpdate = keep;
    const bool automatic = m_ui->RBtn_WinPassAuto->isChecked();
    SetFieldOpen(m_ui->Ed_WindowsPass, !keep && !automatic);
    m_ui->RBtn_WinPassByHand->setEnabled(!keep);
    m_ui->RBtn_WinPassAuto->setEnabled(!keep);
    SetFieldOpen(m_ui->Ed_LogonExtCode, !keep && automatic);
}

}  // namespace kav
