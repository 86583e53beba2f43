#include "card/ui/key_forms/update_pass_form.h"

#include "card/areas/kav_card_session.h"
#include "card/driver/kav_carvo.h"
#include "card/driver/kav_result_run.h"
#include "card/driver/kav_update_pass.h"
#include "card/records/kav_carvo_state.h"
#include "card/remote_file/kav_remote_leftovers.h"
#include "card/remote_file/kav_remote_write.h"
#include "card/ui/card_dialog_common.h"
#include "card/ui/remote_form.h"
#include "core/current_user/kav_current_user.h"
#include "core/result/kav_message.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/message_owner.h"
#include "core/ui_qt/wait_form.h"
#include "ui_update_pass_form.h"

#include <QApplication>
#include <QTimer>
#include <cstring>
#include <utility>

namespace kav {

TFormUpdatePass::TFormUpdatePass(QWidget* parent) : KavDialog(parent), m_ui(std::make_unique<Ui::TFormUpdatePass>())
{
    m_ui->setupUi(this);
    connect(m_ui->Btn_Exec, &QPushButton::clicked, this, &TFormUpdatePass::Btn_ExecClick);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->Chk_SPassVisible, &QCheckBox::toggled, this, [this](bool on) {
        SetPasswordsVisible({m_ui->Ed_SPass, m_ui->Ed_NewSPass1, m_ui->Ed_NewSPass2}, on);
    });
    connect(m_ui->Chk_HPassVisible, &QCheckBox::toggled, this, [this](bool on) {
        SetPasswordsVisible({m_ui->Ed_NewHPass1, m_ui->Ed_NewHPass2}, on);
    });
}

TFormUpdatePass::~TFormUpdatePass() = default;

void TFormUpdatePass::ClearInput()
{
    ClearPasswordEdits(
        {m_ui->Ed_SPass, m_ui->Ed_NewSPass1, m_ui->Ed_NewSPass2, m_ui->Ed_NewHPass1, m_ui->Ed_NewHPass2});
    m_buffers.Clear();
}

void TFormUpdatePass::Opened()
{
    // The passwords of the last run are offered again, as typed then.
    ClearInput();
    m_unrecorded.reset();
    const PasswordBuffers& kept = KeptPasswords(PasswordDialog::UpdatePass);
    ShowKeptPassword({m_ui->Ed_SPass}, kept.currentIssuer);
    ShowKeptPassword({m_ui->Ed_NewSPass1, m_ui->Ed_NewSPass2}, kept.newIssuer);
    ShowKeptPassword({m_ui->Ed_NewHPass1, m_ui->Ed_NewHPass2}, kept.owner);
    m_ui->Pan_Input->setEnabled(true);
    m_ui->Btn_Exec->setEnabled(true);
    for (QWidget* w : {static_cast<QWidget*>(m_ui->Ed_SPass), static_cast<QWidget*>(m_ui->Ed_NewSPass1),
                       static_cast<QWidget*>(m_ui->Ed_NewSPass2)}) {
        w->setEnabled(true);
    }
    const bool issuer = CommandCode == cmd::kPassChangeIssuer;
    QString caption =
        issuer
            ? (gRemoteMode ? QStringLiteral("リモート発行者パスワード変更") : QStringLiteral("発行者パスワード変更"))
            : (gRemoteMode ? QStringLiteral("リモート所有者パスワード変更") : QStringLiteral("所有者パスワード変更"));
    m_ui->Lab_Caption->setText(QStringLiteral("発行済みの全エリアのパスワードを変更します"));
    for (QWidget* w : {static_cast<QWidget*>(m_ui->Lab_NewSPass1), static_cast<QWidget*>(m_ui->Lab_NewSPass2),
                       static_cast<QWidget*>(m_ui->Ed_NewSPass1), static_cast<QWidget*>(m_ui->Ed_NewSPass2)}) {
        w->setEnabled(issuer);
    }
    if (!issuer) {
        ClearPasswordEdits({m_ui->Ed_NewSPass1, m_ui->Ed_NewSPass2});
    }
    m_ui->Btn_Exec->setText(gRemoteMode ? QStringLiteral("リモート更新(&E)") : QStringLiteral("実行(&E)"));
    m_ui->Chk_SPassVisible->setVisible(gShowPassword);
    m_ui->Chk_HPassVisible->setVisible(gShowPassword);
    m_ui->Chk_SPassVisible->setChecked(false);
    m_ui->Chk_HPassVisible->setChecked(false);
    if (gFixedIssuerPasswordSet) {
        m_ui->Ed_SPass->setText(AnsiBufToStr(kCodePageAnsi, gFixedIssuerPassword));
        m_ui->Ed_SPass->setEnabled(false);
        m_ui->Ed_NewSPass1->setEnabled(false);
        m_ui->Ed_NewSPass2->setEnabled(false);
    }
    if (gUserRow.areas[kAreaLogon].auto_ != 0) {
        caption += ForcedChangeCaption(gLogonRow.logon_data.ownerPwChangeDate);
    }
    setWindowTitle(caption);
    QTimer::singleShot(0, this, [this, issuer] {
        QLineEdit* focus = issuer ? m_ui->Ed_NewSPass1 : m_ui->Ed_NewHPass1;
        if (gFixedIssuerPasswordSet) {
            focus = m_ui->Ed_NewHPass1;
        } else if (m_ui->Ed_SPass->text().isEmpty()) {
            focus = m_ui->Ed_SPass;
        }
        focus->setFocus();
    });
}

bool TFormUpdatePass::CheckPassword(QString& message)
{
    const UpdatePassInput input{m_ui->Ed_SPass->text(), m_ui->Ed_NewSPass1->text(), m_ui->Ed_NewSPass2->text(),
                                m_ui->Ed_NewHPass1->text(), m_ui->Ed_NewHPass2->text()};
    PassField focus = PassField::None;
    if (CheckUpdatePassInput(CommandCode, input, m_buffers, focus, message)) {
        KeptPasswords(PasswordDialog::UpdatePass) = m_buffers;
        return true;
    }
    QLineEdit* edits[] = {nullptr,           m_ui->Ed_SPass, m_ui->Ed_NewSPass1, m_ui->Ed_NewSPass2, m_ui->Ed_NewHPass1,
                          m_ui->Ed_NewHPass2};
    if (QLineEdit* edit = edits[int(focus)]) {
        edit->setFocus();
    }
    return false;
}

bool TFormUpdatePass::SetTargetArea(QString& message)
{
    if (gRemoteMode) {
        // The remote parameters of the user's card: the dialog that every
        // remote command asks them with.
        char remoteId[17] = {};
        std::memcpy(remoteId, gUserRow.serialno, 16);
        const bool confirmed = StartRemoteForm(remoteId, message);
        SetMessageOwner(this);
        activateWindow();
        if (!confirmed) {
            return false;
        }
    }
    return SetUpdatePassTargetArea(CommandCode, m_buffers, message);
}

void TFormUpdatePass::ErrorEnding(const QString& message)
{
    CloseWaitForm();
    setEnabled(true);
    ShowCardError(message);
    gUserRow = gUserRowSaved;
    m_buffers.Clear();
    CloseKey();
    QApplication::processEvents();
}

void TFormUpdatePass::RecordUnrecorded()
{
    QString message;
    if (WriteCurrentUserAgain(m_unrecorded->rows, message) != kDbOk) {
        ErrorEnding(RecordAgainMessage(message, QStringLiteral("実行")));
        return;
    }
    const UnrecordedChange change = *std::exchange(m_unrecorded, std::nullopt);
    ChangedEnding(change.shortfall, change.aborted);
}

void TFormUpdatePass::Btn_ExecClick()
{
    const auto busy = BusyCursor();
    if (m_unrecorded) {
        RecordUnrecorded();
        return;
    }
    char serial[17] = {};
    std::memcpy(serial, gUserRow.serialno, sizeof serial);
    QString message;
    if (!CheckPassword(message) || !SetTargetArea(message)) {
        ErrorEnding(message);
        return;
    }
    if (!gRemoteMode) {
        if (!OpenKey(message)) {
            ErrorEnding(message);
            return;
        }
        gUserIssueStatus = issue_state::kIssued;
        char cardSerial[17] = {};
        if (!ReadKeySerial(cardSerial, message)) {
            ErrorEnding(message);
            return;
        }
        if (std::memcmp(cardSerial, serial, 16) != 0) {
            ErrorEnding(QStringLiteral("選択したKavユーザーと認証キーの情報が異なります。"));
            return;
        }
        if (!FinishPutBack(m_buffers, message)) {
            ErrorEnding(message);
            return;
        }
    } else {
        gUserIssueStatus = issue_state::kPending;
        if (!SettleRemoteLeftoversBeforeCommand(message)) {
            ErrorEnding(message);
            return;
        }
    }
    setEnabled(false);
    ShowWaitForm(QStringLiteral("処理中です..."));
    uint8_t aborted = 0;
    TKavResult result;
    if (!ExecKeyProcess(aborted, m_buffers.currentIssuer, m_buffers.newIssuer, m_buffers.owner, result, message)) {
        ErrorEnding(message);
        return;
    }
    // A change that stopped part-way leaves no area with the other issuer password.
    const QString notPutBack = !gRemoteMode && aborted != 0 && CommandCode == cmd::kPassChangeIssuer
                                   ? PutBackIssuerPasswords(m_buffers)
                                   : QString();
    QString shortfall;
    const bool areaWent = !gRemoteMode && AnyUpdatedAreaWentThrough();
    if (!gRemoteMode) {
        if (!areaWent) {
            // No area took the new passwords: the register keeps the old check value.
            std::memcpy(gUserRow.user_data.issuerPwCheck, gUserRowSaved.user_data.issuerPwCheck,
                        sizeof gUserRow.user_data.issuerPwCheck);
        }
        // The areas changed stay changed whether the card's record is
        // written or not: the register records them all the same.
        QString recordFailure;
        if (areaWent && WritePassChangeFormat(CommandCode, m_buffers, recordFailure) == 0) {
            recordFailure.clear();
        }
        // An area the run stopped at may hold the new passwords in part.
        shortfall = PassChangeShortfall(aborted != 0, recordFailure, notPutBack);
    }
    CloseWaitForm();
    setEnabled(true);
    UnrecordedChange rows{{}, shortfall, aborted != 0};
    LoadCurrentUserRecords(rows.rows);  // as they were before the write gave them ids
    if (WriteCurrentUser(message) != kDbOk) {
        if (areaWent) {
            // The fields' passwords no longer go with the card: closed.
            m_unrecorded = rows;
            m_ui->Pan_Input->setEnabled(false);
            message = RecordAgainMessage(message, QStringLiteral("実行"));
        }
        ErrorEnding(message);
        return;
    }
    ChangedEnding(shortfall, aborted != 0);
}

void TFormUpdatePass::ChangedEnding(const QString& shortfall, bool aborted)
{
    ClearInput();
    if (gRemoteMode) {
        OfferFileFolder(QStringLiteral("リモート更新ファイルを作成しました。"), gRemoteFilePath);
    } else if (!shortfall.isEmpty()) {
        ShowCardError(shortfall);
    } else if (!aborted) {
        ShowCardInfo(gCompletionText);
    }
    m_ui->Pan_Input->setEnabled(false);
    m_ui->Btn_Exec->setEnabled(false);
    CloseKey();
}

}  // namespace kav
