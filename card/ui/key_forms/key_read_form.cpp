#include "card/ui/key_forms/key_read_form.h"

#include "card/areas/kav_card_session.h"
#include "card/driver/kav_key_read.h"
#include "card/ui/card_dialog_common.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/list_columns.h"
#include "core/ui_qt/wait_form.h"
#include "ui_key_read_form.h"

#include <QListWidget>
#include <QTimer>

namespace kav {
namespace {

void FillList(QListWidget* list, const ReadAreaItems& items, int first, int count)
{
    list->clear();
    for (int i = 0; i < count; ++i) {
        const std::size_t area = std::size_t(first + i);
        auto* item = new QListWidgetItem(items.texts[area], list);
        item->setFlags(items.enabled[area] ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
        item->setCheckState(items.ticked[area] ? Qt::Checked : Qt::Unchecked);
    }
}

}  // namespace

TFormKeyRead::TFormKeyRead(QWidget* parent) : KavDialog(parent), m_ui(std::make_unique<Ui::TFormKeyRead>())
{
    m_ui->setupUi(this);
    FitColumnsToContents(m_ui->ChkList_StdArea);
    FitColumnsToContents(m_ui->ChkList_ExtArea);
    connect(m_ui->Btn_Exec, &QPushButton::clicked, this, &TFormKeyRead::Btn_ExecClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->Chk_PassVisible, &QCheckBox::toggled, this, [this](bool on) {
        SetPasswordsVisible({m_ui->Ed_SPass, m_ui->Ed_NewHPass1, m_ui->Ed_NewHPass2}, on);
    });
}

TFormKeyRead::~TFormKeyRead() = default;

void TFormKeyRead::Opened()
{
    // The passwords of the last run are offered again, as typed then.
    m_buffers.Clear();
    const PasswordBuffers& kept = KeptPasswords(PasswordDialog::KeyRead);
    ShowKeptPassword({m_ui->Ed_SPass}, kept.currentIssuer);
    ShowKeptPassword({m_ui->Ed_NewHPass1, m_ui->Ed_NewHPass2}, kept.owner);
    m_ui->Ed_SPass->setEnabled(true);
    const ReadAreaItems items = MakeReadAreaItems();
    FillList(m_ui->ChkList_StdArea, items, 0, kStdAreaCount);
    FillList(m_ui->ChkList_ExtArea, items, kStdAreaCount, kAreaCount - kStdAreaCount);
    m_ui->Chk_PassVisible->setVisible(gShowPassword);
    m_ui->Chk_PassVisible->setChecked(false);
    if (gFixedIssuerPasswordSet) {
        m_ui->Ed_SPass->setText(AnsiBufToStr(kCodePageAnsi, gFixedIssuerPassword));
        m_ui->Ed_SPass->setEnabled(false);
    }
    QTimer::singleShot(0, this, [this] {
        if (m_ui->Ed_SPass->text().isEmpty() && !gFixedIssuerPasswordSet) {
            m_ui->Ed_SPass->setFocus();
        } else {
            m_ui->Ed_NewHPass1->setFocus();
        }
    });
}

void TFormKeyRead::ErrorEnding(const QString& message)
{
    CloseWaitForm();
    setEnabled(true);
    ShowCardError(message);
    m_buffers.Clear();
    CloseKey();
}

void TFormKeyRead::Btn_ExecClick()
{
    const auto busy = BusyCursor();
    KeyReadInput input;
    for (int i = 0; i < kAreaCount; ++i) {
        QListWidget* list = i < kStdAreaCount ? m_ui->ChkList_StdArea : m_ui->ChkList_ExtArea;
        const QListWidgetItem* item = list->item(i < kStdAreaCount ? i : i - kStdAreaCount);
        input.ticked[std::size_t(i)] = item != nullptr && item->checkState() == Qt::Checked;
    }
    input.issuer = m_ui->Ed_SPass->text();
    input.owner1 = m_ui->Ed_NewHPass1->text();
    input.owner2 = m_ui->Ed_NewHPass2->text();
    QString message;
    int focus = 0;
    if (!CheckKeyReadInput(input, m_buffers, focus, message)) {
        QLineEdit* edits[] = {nullptr, m_ui->Ed_SPass, m_ui->Ed_NewHPass1, m_ui->Ed_NewHPass2};
        if (QLineEdit* edit = edits[focus]) {
            edit->setFocus();
        }
        ErrorEnding(message);
        return;
    }
    KeptPasswords(PasswordDialog::KeyRead) = m_buffers;
    if (!ChooseReadAreas(input.ticked, m_buffers, message) || !OpenKey(message)) {
        ErrorEnding(message);
        return;
    }
    setEnabled(false);
    ShowWaitForm(QStringLiteral("処理中です..."));
    if (!RunKeyRead(m_buffers, message)) {
        ErrorEnding(message);
        return;
    }
    CloseWaitForm();
    setEnabled(true);
    if (input.ticked[kAreaLogon]) {
        const MsgButton answer = ShowMessageBox(
            QString::fromLatin1(kKeydeskTitle),
            QStringLiteral("この認証キーに発行されているログオンエリアのWindowsパスワードは Kav Keydesk または Kav "
                           "Stavor で自動生成されたものですか？\r\n自動生成であれば [ はい ] "
                           "を、手動でパスワードを設定した場合は\r\n[ いいえ ] をクリックしてください。"),
            MsgIcon::Warning, MsgYes | MsgNo);
        gLogonRow.logon_data.windowsPasswordAuto = answer == MsgYes ? 1 : 0;
    }
    m_buffers.Clear();
    ClearPasswordEdits({m_ui->Ed_SPass, m_ui->Ed_NewHPass1, m_ui->Ed_NewHPass2});
    CloseKey();
    accept();
}

}  // namespace kav
