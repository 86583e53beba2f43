// The card commands of the main window around the property dialog: password
// change, continuous issue, read-back, the spare card, the card search, the
// card status, the key-name file and the choice of the reader.
#include "app/ui/main_window/main_window.h"

#include "app/ui/user_list_model.h"
#include "card/areas/kav_card_session.h"
#include "card/ui/card_dialog_common.h"
#include "card/ui/continue_form.h"
#include "card/ui/key_forms/key_name_form.h"
#include "card/ui/key_forms/key_read_form.h"
#include "card/ui/key_forms/show_dfinf1_form.h"
#include "card/ui/key_forms/update_pass_form.h"
#include "core/binding/kav_lib.h"
#include "core/current_user/kav_current_user.h"
#include "core/result/kav_message.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/kav_dialog.h"
#include "core/ui_qt/message_owner.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_admin.h"
#include "core/users/kav_user_lookup.h"
#include "core/users/kav_user_records.h"
#include "ui_main_window.h"

#include <QApplication>
#include <array>
#include <cstring>

namespace kav {
namespace {

const QString kMainWindowCardTitle = QString::fromLatin1(kKeydeskTitle);
const QString kPendingTail = QStringLiteral(
    "\r\n未確定のリモート更新データを取り消す場合は、メニュー [ リモート更新 ] の [ リモート更新データを取り消す ] "
    "から実行してください。");
const QString kPassChangePending = QStringLiteral("リモート更新が完了していないためパスワードを変更できません。");

}  // namespace

void TFormStavoMain::SetUpCardCommands()
{
    Ui::TFormStavoMain& ui = *m_ui;
    for (QAction* item : {ui.MK_PassChange_S, ui.MK_PassChange_H, ui.MK_SpareCard, ui.MK_Find, ui.C1, ui.MK_Read,
                          ui.MK_ShowDFINF1, ui.MK_KeyNameFile, ui.MO_SelectKeyDevice}) {
        SetBuilt(item);
    }
    ui.MK_KeyNameFile->setEnabled(true);
    ui.MO_SelectKeyDevice->setEnabled(true);
    m_keyFindBuilt = true;
    m_passHChangeBuilt = true;
    connect(ui.MK_PassChange_S, &QAction::triggered, this, [this] { PassChange(cmd::kPassChangeIssuer); });
    connect(ui.MK_PassChange_H, &QAction::triggered, this, [this] { PassChange(cmd::kPassChangeOwner); });
    connect(ui.C1, &QAction::triggered, this, &TFormStavoMain::ContinueIssue);
    connect(ui.MK_SpareCard, &QAction::triggered, this, &TFormStavoMain::SpareCard);
    connect(ui.MK_Read, &QAction::triggered, this, &TFormStavoMain::MK_ReadClick);
    connect(ui.MK_Find, &QAction::triggered, this, &TFormStavoMain::FindByKey);
    connect(ui.Btn_KeyFind, &QPushButton::clicked, this, [this] {
        if (!m_keyFindRunning) {
            m_keyFindRunning = true;
            FindByKey();
        }
    });
    connect(ui.Btn_PassHChange, &QPushButton::clicked, this, &TFormStavoMain::PassHChange);
    connect(ui.MK_ShowDFINF1, &QAction::triggered, this, &TFormStavoMain::ShowCardStatus);
    connect(ui.MK_KeyNameFile, &QAction::triggered, this, &TFormStavoMain::KeyNameFile);
    connect(ui.MO_SelectKeyDevice, &QAction::triggered, this, [] {
        if (proc::KavICCardRWSelect != nullptr) {
            (void)proc::KavICCardRWSelect(0);
        }
    });
}

void TFormStavoMain::PassChange(int16_t code)
{
    const int row = SelectedRow();
    if (row >= 0 && m_list.Get(row).issueStatus == issue_state::kPending) {
        ShowCardError(kPassChangePending + kPendingTail);
        return;
    }
    SetCommandCode(code);
    if (!PrepareCommand()) {
        return;
    }
    if (!CheckBeforeCommand()) {
        RefreshAfterCommand();
        return;
    }
    if (m_formUpdatePass == nullptr) {
        m_formUpdatePass = new TFormUpdatePass(this);
    }
    CentreOnScreen(m_formUpdatePass);
    m_formUpdatePass->exec();
    SetMessageOwner(this);
    RefreshAfterCommand();
}

void TFormStavoMain::ContinueIssue()
{
    SetCommandCode(cmd::kContinuousIssue);
    if (!PrepareCommand()) {
        return;
    }
    TFormContinue* form = nullptr;
    QString message;
    const bool loaded = ReadBehindWaitForm([&] {
        form = new TFormContinue(this);
        form->setAttribute(Qt::WA_DeleteOnClose);
        return form->GetUserListData(message);
    });
    if (!loaded) {
        const bool noData = message == QStringLiteral("連続発行の対象となるデータがありません。");
        ShowMessageBox(kMainWindowCardTitle, message, noData ? MsgIcon::Information : MsgIcon::Error);
        delete form;
        return;
    }
    if (!CheckBeforeCommand()) {
        delete form;
        RefreshAfterCommand();
        return;
    }
    form->exec();
    SetMessageOwner(this);
    RefreshAfterCommand();
}

void TFormStavoMain::SpareCard()
{
    const int row = SelectedRow();
    if (row >= 0 && !m_list.Get(row).SerialNo().isEmpty()) {
        ShowCardError(QStringLiteral("既に認証キーが登録されています。"));
        return;
    }
    SetCommandCode(cmd::kSpareCard);
    if (!PrepareCommand()) {
        return;
    }
    if (!CheckBeforeCommand()) {
        RefreshAfterCommand();
        return;
    }
    bool anyArea = false;
    for (const TKavAreaSlot& slot : gUserRow.areas) {
        anyArea |= slot.auto_ != 0;
    }
    if (anyArea || gUserRow.user_data.fingerprint != 0) {
        ShowCardError(QStringLiteral("発行情報が設定されているデータで予備の認証キーを登録することはできません。"));
        return;
    }
    gUserIssueStatus = issue_state::kNone;
    gUserRow.data_status = 1;
    gUserRow.key_status = key_state::kNone;
    gUserRow.user_data.cardKind = gCardKind == 1 || gCardKind == 2 ? gCardKind : 999;
    gCompletionText = QStringLiteral("シリアル番号の登録のみ行いました。");
    QString message;
    if (WriteCurrentUser(message) != kDbOk) {
        ShowCardError(message);
        return;
    }
    if (row >= 0) {
        TDataListItem item = m_list.Get(row);
        item.texts[ColSerialNo] = AnsiBufToStr(kCodePageAnsi, gUserRow.serialno);
        m_list.Put(row, item);
        m_model->Reset();
        SelectRow(row);
    }
    ShowCardInfo(gCompletionText);
    OnSelectionChanged();
}

void TFormStavoMain::FindByKey()
{
    SetCommandCode(cmd::kFindByKey);
    QString message;
    {
        const auto busy = BusyCursor();
        char serial[17] = {};
        if (ReadKeySerial(serial, message)) {
            m_ui->Ed_UserName->clear();
            m_ui->Ed_SerialNo->setText(QString::fromLatin1(serial));
            m_cardSearch = true;
            Search();
            m_cardSearch = false;
            if (m_list.Count() > 0) {
                SelectRow(0);
                m_ui->ListView_Users->setFocus();
            }
        }
    }
    ShowCardError(message);
    CloseKey();
    m_keyFindRunning = false;
}

void TFormStavoMain::PassHChange()
{
    if (m_keyFindRunning) {
        return;
    }
    m_keyFindRunning = true;
    const bool remote = m_ui->MR_RemoteOn->isChecked();
    if (!remote) {
        m_ui->ListView_Users->clearSelection();
        FindByKey();
        m_keyFindRunning = true;
    }
    const int row = SelectedRow();
    if (remote && row < 0) {
        ShowCardError(QStringLiteral("所有者パスワードをリモート更新で変更する対象を選択してください。"));
    } else if (!m_ui->MK_PassChange->isEnabled()) {
        if (m_list.Count() > 0 && row >= 0) {
            ShowCardError(m_list.Get(row).issueStatus == issue_state::kPending
                              ? kPassChangePending + kPendingTail
                              : QStringLiteral("この認証キーは未発行のため処理を継続できません。"));
        }
    } else {
        PassChange(cmd::kPassChangeOwner);
    }
    m_keyFindRunning = false;
}

void TFormStavoMain::ShowCardStatus()
{
    QString message;
    bool read = false;
    {
        const auto busy = BusyCursor();
        read = ReadCardStatus(message);
    }
    if (read) {
        auto* form = new TFormShowDFINF1(this);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->exec();
    }
    ShowCardError(message);
    CloseKey();
}

void TFormStavoMain::KeyNameFile()
{
    auto* form = new TFormKeyName(this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->exec();
    SetMessageOwner(this);
}

void TFormStavoMain::MK_ReadClick()
{
    gKeyRegistered = false;
    SetCommandCode(cmd::kKeyRead);
    if (PrepareCommand()) {
        QString message;
        if (CheckBeforeCommand()) {
            (void)ReadCardIntoDatabase(message);
        }
        ShowCardError(message);
        RefreshAfterCommand();
    }
    gKeyRegistered = false;
}

bool TFormStavoMain::ReadCardIntoDatabase(QString& message)
{
    // The card's names as the check read them, and the serial it adopted.
    const std::array<TKavAreaNameRow, kStdAreaCount> cardStdNames{gStdAreaNameRows[0], gStdAreaNameRows[1],
                                                                  gStdAreaNameRows[2], gStdAreaNameRows[3]};
    TKavUserRow former;
    if (gKeyRegistered) {
        TKavUserRow holder;
        std::memcpy(holder.serialno, gUserRow.serialno, sizeof holder.serialno);
        if (CountUsers(holder, message) != kDbOk) {
            return false;
        }
        const QString name = AnsiBufToStr(kCodePageAnsi, holder.kav_username);
        if (!LoadSelectedUser(name)) {
            return false;
        }
        if (gUserIssueStatus == issue_state::kPending) {
            message = QStringLiteral("リモート更新が完了していないため読み込み追加を行うことができません。") + kPendingTail;
            return false;
        }
        if (ShowMessageBox(kMainWindowCardTitle,
                           QStringLiteral("Kavユーザー名「%1」で既に当該認証キー(シリアル番号)の情報が存在します。").arg(name) +
                               QStringLiteral("\r\n認証キーから読み込んだデータで上書きしますか？"),
                           MsgIcon::Warning, MsgOk | MsgCancel) != MsgOk) {
            return false;
        }
        decltype(TKavExtRow::areaname) cardExtNames[3];
        for (int n = 0; n < 3; ++n) {
            std::memcpy(cardExtNames[n], gExtRows[n].areaname, sizeof cardExtNames[n]);
        }
        char serial[17] = {};
        std::memcpy(serial, gUserRow.serialno, sizeof serial);
        if (ReadCurrentUser(name, message) != kDbOk) {
            return false;
        }
        gRegisteredUserEmpty = GetAreaSetState(gUserRow) == 0;
        former = gUserRow;
        ClearCurrentUserRecords();
        std::memcpy(gUserRow.kav_username, former.kav_username, sizeof gUserRow.kav_username);
        std::memcpy(gUserRow.serialno, serial, sizeof serial);
        std::memcpy(gUserRow.user_data.serialno, serial, sizeof serial);
        for (int n = 0; n < kStdAreaCount; ++n) {
            gStdAreaNameRows[n] = cardStdNames[std::size_t(n)];
        }
        for (int n = 0; n < 3; ++n) {
            std::memcpy(gExtRows[n].areaname, cardExtNames[n], sizeof cardExtNames[n]);
        }
    }
    // The card's data stand under the user's name: the former row goes in the
    // transaction that stores them, so the register never holds both or neither.
    std::function<int(QString&)> deleteFormer;
    if (gKeyRegistered) {
        deleteFormer = [this, former, formerStatus = gUserIssueStatus](QString& msg) {
            const int16_t code = CommandCode;
            const uint16_t status = gUserIssueStatus;
            SetCommandCode(cmd::kUserDelete);
            gUserIssueStatus = formerStatus;
            const int rc = DeleteReplacedKavUser(former, msg);
            SetCommandCode(code);
            gUserIssueStatus = status;
            return rc;
        };
    }
    gUserIssueStatus = issue_state::kIssued;
    if (m_formKeyRead == nullptr) {
        m_formKeyRead = new TFormKeyRead(this);
    }
    CentreOnScreen(m_formKeyRead);
    const bool read = m_formKeyRead->exec() == QDialog::Accepted;
    SetMessageOwner(this);
    if (read) {
        (void)ShowPropertyForm(deleteFormer);
    }
    SetMessageOwner(this);
    return read;
}

}  // namespace kav
