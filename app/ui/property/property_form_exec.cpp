// The property dialog's execute button: the controls into the input checks,
// then the run, then the outcome.
#include "app/ui/property/property_form.h"

#include "app/command_table.h"
#include "app/property/property_rules.h"
#include "app/ui/kav_edit.h"
#include "card/remote_file/kav_remote_write.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/input_discard.h"
#include "core/ui_qt/message_owner.h"
#include "core/ui_qt/wait_form.h"
#include "core/users/kav_row_fill.h"
#include "ui_property_form.h"

#include <QApplication>
#include <QFileInfo>

namespace kav {
namespace {

const QString kPropertyFormExecTitle = QString::fromLatin1(kKeydeskTitle);

template <typename T>
T* Child(const QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

}  // namespace

// Area n counts from 0 here while the object names count from 1, so n = 0 reads Comb_StdArea1,
// Ed_StdOpId1 and DTPicker_Std1. GatherInput and GatherData both read the areas through this
// method, which keeps the checked values and the stored values on the same controls.
PropertyStdData TFormProperty::StdControls(int n) const
{
    const QString s = QString::number(n + 1);
    PropertyStdData area;
    area.name = Child<QComboBox>(this, "Comb_StdArea" + s)->currentText();
    area.operatorId = Child<QLineEdit>(this, "Ed_StdOpId" + s)->text();
    area.date = Child<QDateEdit>(this, "DTPicker_Std" + s)->date();
    area.personalKey = Child<QCheckBox>(this, "Chk_PersonalKey_Std" + s)->isChecked();
    for (int k = 0; k < 9; ++k) {
        area.sharedKeys[size_t(k)] = Child<QCheckBox>(this, QStringLiteral("Chk_ShareKey0%1_Std%2").arg(k).arg(s))->isChecked();
    }
    return area;
}

// Takes one copy of the mode, the user row and the controls for CheckPropertyInput to work on.
// Values that the check trims in this copy reach the fields through ApplyTrimmed.
PropertyInput TFormProperty::GatherInput() const
{
    PropertyInput in;
    in.command = CommandCode;
    in.remote = gRemoteMode;
    in.keyRegistered = gKeyRegistered;
    in.cardKind = gCardKind;
    in.tasks = gAreaTaskCodes;
    in.today = m_today();
    in.rowFingerprint = gUserRow.user_data.fingerprint;
    in.rowCardKind = gUserRow.user_data.cardKind;
    for (int area = 0; area < kAreaCount; ++area) {
        in.rowIds[size_t(area)] = gUserRow.areas[area].auto_;
    }
    in.userHasAreaData = GetAreaSetState(gUserRow) != 0;
    in.userName = m_ui->Ed_KavUserName->text();
    in.fingerprintChecked = m_ui->Chk_FingerPrint->isChecked();
    in.issuer = m_ui->Ed_PassS1->text();
    in.issuerConfirm = m_ui->Ed_PassS2->text();
    in.owner = m_ui->Ed_PassH1->text();
    in.ownerConfirm = m_ui->Ed_PassH2->text();
    for (int n = 0; n < kStdAreaCount; ++n) {
        const PropertyStdData controls = StdControls(n);
        PropertyStdInput& area = in.std[size_t(n)];
        area.nameText = controls.name;
        area.namePosition = Child<QComboBox>(this, QStringLiteral("Comb_StdArea%1").arg(n + 1))->currentIndex();
        area.taskText = TaskCombo(n)->currentText();
        area.storedName = AnsiBufToStr(kCodePageAnsi, gStdAreaNameRows[n].areaname);
        area.issued = Issued(n);
        area.operatorId = controls.operatorId;
        area.date = controls.date;
        area.personalKey = controls.personalKey;
        area.sharedKeys = controls.sharedKeys;
    }
    in.logonIssued = Issued(kAreaLogon);
    in.logonUser = m_ui->Ed_LogonUserName->text();
    in.alias = m_ui->Ed_LogonAlias->text();
    in.domain = m_ui->Ed_LogonDomain->text();
    in.group = m_ui->Ed_LogonGroup->text();
    in.groupFunc = m_ui->Ed_LogonGroupFunc->text();
    in.extCode = m_ui->Ed_LogonExtCode->text();
    in.fullName = m_ui->Ed_LogonFull->text();
    in.comment = m_ui->Ed_LogonComment->text();
    in.fixedGroupCombo = m_ui->Comb_LogonGroup->isVisibleTo(this);
    in.groupComboText = m_ui->Comb_LogonGroup->currentText();
    in.format50 = AnsiBufToStr(kCodePageAnsi, gDBVersion.version_data.logonFormat) == u"50";
    in.logonDate = m_ui->DTPicker_Logon->date();
    in.winPassByHand = m_ui->RBtn_WinPassByHand->isChecked();
    in.winPassNoUpdate = m_ui->Chk_WinPWNotUpdate->isChecked();
    // The password is taken from the member and not from Ed_WindowsPass. GatherData does the same,
    // so m_hiddenWinPass must be up to date before either is called.
    in.windowsPassword = m_hiddenWinPass;
    for (int n = 0; n < 3; ++n) {
        in.extFiles[size_t(n)] = Child<QLineEdit>(this, QStringLiteral("Ed_Ext%1File").arg(n + 1))->text();
        in.extNotUpdate[size_t(n)] = Child<QCheckBox>(this, QStringLiteral("Chk_Ext%1NotUpdate").arg(n + 1))->isChecked();
    }
    return in;
}

// Has to run before GatherData, which reads the fields again and would otherwise pick up the text
// as typed instead of the text that was checked. Btn_ExecClick calls it for a failed check as
// well, so the user corrects the values the message is about.
void TFormProperty::ApplyTrimmed(const PropertyInput& in)
{
    m_ui->Ed_KavUserName->setText(in.userName);
    for (int n = 0; n < kStdAreaCount; ++n) {
        const QString s = QString::number(n + 1);
        Child<QLineEdit>(this, "Ed_StdOpId" + s)->setText(in.std[size_t(n)].operatorId);
        if (in.std[size_t(n)].namePosition == 0) {
            Child<QComboBox>(this, "Comb_StdArea" + s)->setCurrentIndex(0);
        }
    }
    m_ui->Ed_LogonUserName->setText(in.logonUser);
    m_ui->Ed_LogonDomain->setText(in.domain);
    m_ui->Ed_LogonGroup->setText(in.group);
    m_ui->Ed_LogonGroupFunc->setText(in.groupFunc);
    m_ui->Ed_LogonExtCode->setText(in.extCode);
    m_ui->Ed_LogonFull->setText(in.fullName);
    m_ui->Ed_LogonComment->setText(in.comment);
}

PropertyData TFormProperty::GatherData() const
{
    PropertyData data;
    data.userNameField = m_ui->Ed_KavUserName->text();
    data.serialField = m_ui->Ed_Serial->text();
    data.issuerField = m_ui->Ed_PassS1->text();
    data.remark = m_ui->Ed_DBComment->text();
    data.fingerprint = m_ui->Chk_FingerPrint->isChecked();
    for (int n = 0; n < kStdAreaCount; ++n) {
        data.std[size_t(n)] = StdControls(n);
    }
    PropertyLogonData& logon = data.logon;
    logon.userName = m_ui->Ed_LogonUserName->text();
    // ApplyTrimmed does not write the alias back to its field, so it is trimmed here.
    logon.alias = m_ui->Ed_LogonAlias->text().trimmed();
    logon.domain = m_ui->Ed_LogonDomain->text();
    logon.group = m_ui->Ed_LogonGroup->text();
    logon.groupFunc = m_ui->Ed_LogonGroupFunc->text();
    logon.fullName = m_ui->Ed_LogonFull->text();
    logon.comment = m_ui->Ed_LogonComment->text();
    logon.extCode = m_ui->Ed_LogonExtCode->text();
    logon.windowsPassword = m_hiddenWinPass;
    logon.date = m_ui->DTPicker_Logon->date();
    logon.pwForce = m_ui->Comb_PWForce->currentIndex();
    logon.winPassAuto = m_ui->RBtn_WinPassAuto->isChecked();
    logon.winPassNoUpdate = m_ui->Chk_WinPWNotUpdate->isChecked();
    logon.lock = m_ui->Chk_LogonLock->isChecked();
    logon.logoff = m_ui->Chk_LogonLogoff->isChecked();
    logon.removable = m_ui->Chk_LogonRemovable->isChecked();
    // m_paths holds the user area file at 0 and the three ext files after it, hence n + 1 below: n
    // = 0 takes m_paths[1].
    data.uareaPath = m_paths[0];
    for (int n = 0; n < 3; ++n) {
        data.extPaths[size_t(n)] = m_paths[size_t(n + 1)];
        data.extNotUpdate[size_t(n)] = Child<QCheckBox>(this, QStringLiteral("Chk_Ext%1NotUpdate").arg(n + 1))->isChecked();
    }
    return data;
}

// A child of a disabled dialog counts as disabled too, so the caller must enable the dialog first
// or the focus stays where it was. An empty or unknown name does nothing.
void TFormProperty::FocusField(const QString& name)
{
    if (name.isEmpty()) {
        return;
    }
    if (QWidget* field = findChild<QWidget*>(name); field != nullptr && field->isEnabled()) {
        field->setFocus();
    }
}

// The dialog is disabled before the wait form appears and enabled after it has closed, so the
// fields take no input in between. gWaitShown guards the close for the case that the wait form is
// already gone.
void TFormProperty::CardWork(bool on)
{
    if (on) {
        setEnabled(false);
        ShowWaitForm(QStringLiteral("処理中です..."));
    } else {
        if (gWaitShown) {
            CloseWaitForm();
        }
        setEnabled(true);
    }
}

// A press takes one of two paths. If the last run left a result that was not recorded, just that
// recording is tried again, with no checks and no new run; otherwise the rows are reset, the input
// is checked and the command runs.
void TFormProperty::Btn_ExecClick()
{
    if (m_unrecorded) {
        PropertyRun run;
        {
            const auto busy = BusyCursor();
            setEnabled(false);
            run = RecordUnrecordedRun(*m_unrecorded);
            setEnabled(true);
        }
        Finish(run);
        return;
    }
    QString message;
    // Needs the flags of the previous run, so they are cleared after it. If it refuses, they stay
    // for the next press.
    if (!ResetRowsForRepeat(m_lastRunOk, m_lastRunFailed, message)) {
        ShowMessageBox(kPropertyFormExecTitle, message, MsgIcon::Error);
        return;
    }
    m_lastRunOk = m_lastRunFailed = false;
    const int code = CommandCode;
    if (code == cmd::kUserCopy) {
        // The saved row is emptied as well, because a failed check copies it back into gUserRow.
        gUserRow = TKavUserRow{};
        gUserRowSaved = TKavUserRow{};
    }
    PropertyRun run;
    {
        const auto busy = BusyCursor();
        setEnabled(false);
        const bool firstIssue = IsFirstIssue();
        PropertyInput in = GatherInput();
        CheckedPasswords passwords;
        const CheckOutcome check = CheckPropertyInput(in, passwords);
        ApplyTrimmed(in);
        if (!check.ok) {
            // Enabled before the message so that FocusField finds an enabled field afterwards.
            setEnabled(true);
            ShowMessageBox(kPropertyFormExecTitle, check.message, MsgIcon::Error);
            FocusField(check.focus);
            gUserRow = gUserRowSaved;
            return;
        }
        // Reached after a passed check, so refused input leaves the earlier passwords in place.
        LastPasswords() = passwords;
        PropertyHooks hooks;
        hooks.startRemote = [this](char (&id)[17], QString& error) {
            const bool ok = m_startRemote(id, error);
            SetMessageOwner(this);
            if (ok) {
                m_ui->Ed_Serial->setText(QString::fromLatin1(id, int(qstrnlen(id, 16))));
            }
            return ok;
        };
        hooks.cardWork = [this](bool on) { CardWork(on); };
        hooks.writeAlongside = m_writeAlongside;
        run = RunPropertyCommand(GatherData(), passwords, firstIssue, hooks);
        setEnabled(true);
        // Comes before processEvents, which would otherwise deliver input queued during the run to
        // the dialog that has just been enabled.
        DiscardPendingInput();
        QApplication::processEvents();
    }
    Finish(run);
}

void TFormProperty::CloseInput(bool execToo)
{
    for (QWidget* panel : {static_cast<QWidget*>(m_ui->Pan_UserData), static_cast<QWidget*>(m_ui->Pan_StdArea),
                           static_cast<QWidget*>(m_ui->Pan_LogonArea), static_cast<QWidget*>(m_ui->Pan_UserArea),
                           static_cast<QWidget*>(m_ui->Pan_ExtArea), static_cast<QWidget*>(m_ui->Ed_DBComment)}) {
        panel->setEnabled(false);
    }
    m_ui->Btn_Exec->setEnabled(!execToo);
}

void TFormProperty::Finish(const PropertyRun& run)
{
    m_lastRunFailed = !run.message.isEmpty();
    // Stores the new pending record or clears the old one, so a retry that brings none back ends
    // the recording path of Btn_ExecClick.
    m_unrecorded = run.unrecorded;
    if (m_unrecorded) {
        // What the card holds is no longer the dialog's to change: 実行 only records it.
        CloseInput(false);
    }
    if (!run.message.isEmpty()) {
        ShowMessageBox(kPropertyFormExecTitle, run.message, MsgIcon::Error);
    }
    if (run.stoppedEarly) {
        return;
    }
    const int code = CommandCode;
    // The message plays no part in this, so a run can show an error and still count as clean; then
    // both m_lastRunFailed and m_lastRunOk are set.
    const bool clean = !run.aborted && !run.fingerprintFailed;
    if (gRemoteMode) {
        const QString text = QStringLiteral("リモート更新ファイルを作成しました。\r\n\r\n") + gRemoteFilePath +
                             QStringLiteral("\r\n\r\nファイルの場所を表示しますか？");
        if (ShowMessageBox(kPropertyFormExecTitle, text, MsgIcon::Information, MsgYes | MsgNo) == MsgYes) {
            OpenFolderInExplorer(QFileInfo(gRemoteFilePath).absolutePath());
        }
    } else if (clean) {
        ShowMessageBox(kPropertyFormExecTitle, gCompletionText, MsgIcon::Information);
    }
    m_lastRunOk = clean;
    // For these commands the input closes whether or not the run was clean, so a second press is
    // not possible in this dialog. The labels change when the run reports what is on the card and
    // otherwise keep their text.
    if (code == cmd::kKeyIssue || code == cmd::kKeyRead || code == cmd::kWriteToKey) {
        CloseInput(true);
        if (run.onCard) {
            ShowRecordedStates(*run.onCard);
        }
    }
    // A new or copied user leaves the dialog open for the next entry, and ResetRowsForRepeat is
    // given m_lastRunOk at the next press. Other commands close the dialog after a clean run.
    if (clean && code != cmd::kUserNew && code != cmd::kUserCopy) {
        accept();
    }
}

}  // namespace kav
