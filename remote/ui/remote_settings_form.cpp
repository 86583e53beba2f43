#include "remote/ui/remote_settings_form.h"

#include "core/db/kav_db_settings.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global_rows.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/typing_limit.h"
#include "remote/remote_settings.h"
#include "ui_remote_settings_form.h"

#include <QHideEvent>

namespace kav {
namespace {

const QString kRemoteSettingsFormTitle = QString::fromLatin1(kKeydeskTitle);

void Wipe(QString& text)
{
    text.fill(QChar(0));
    text.clear();
}

}  // namespace

TFormRemoteSettings::TFormRemoteSettings(QWidget* parent)
    : KavDialog(parent), m_ui(std::make_unique<Ui::TFormRemoteSettings>())
{
    m_ui->setupUi(this);
    InstallEditFocusColours(this);
    for (QLineEdit* edit : {m_ui->Ed_ServerPath, m_ui->Ed_UserName, m_ui->Ed_PassWord}) {
        SetTypingLimit(edit, edit->maxLength());
    }
    connect(m_ui->RBtn_Local, &QRadioButton::toggled, this, &TFormRemoteSettings::OnModeChanged);
    connect(m_ui->Btn_OpenDir, &QPushButton::clicked, this, &TFormRemoteSettings::OnOpenDir);
    connect(m_ui->Chk_ShowPassword, &QCheckBox::toggled, this, &TFormRemoteSettings::OnShowPassword);
    connect(m_ui->Btn_OK, &QPushButton::clicked, this, &TFormRemoteSettings::OnOk);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TFormRemoteSettings::OnCancel);
}

TFormRemoteSettings::~TFormRemoteSettings() = default;

void TFormRemoteSettings::SetRemoteSettings(const QString& path, const QString& user, int mode,
                                            const QString& password)
{
    m_path = path;
    m_user = user;
    m_mode = mode;
    m_password = password;
    Restore();
}

void TFormRemoteSettings::Restore()
{
    ShowStoredText(m_ui->Ed_ServerPath, m_path);
    ShowStoredText(m_ui->Ed_UserName, m_user);
    ShowStoredText(m_ui->Ed_PassWord, m_password);
    (m_mode == kRemoteModeLocal ? m_ui->RBtn_Local : m_ui->RBtn_Server)->setChecked(true);
}

void TFormRemoteSettings::Opened()
{
    OnModeChanged();
    m_ui->Chk_ShowPassword->setChecked(m_showPassword);
    OnShowPassword();
    m_ui->Ed_ServerPath->setFocus();
}

void TFormRemoteSettings::hideEvent(QHideEvent* event)
{
    // The credentials in clear go with the dialog; the next opening sets them
    // again. Minimising the window (a spontaneous hide) keeps them.
    if (event->spontaneous()) {
        KavDialog::hideEvent(event);
        return;
    }
    Wipe(m_user);
    Wipe(m_password);
    m_ui->Ed_UserName->clear();
    m_ui->Ed_PassWord->clear();
    KavDialog::hideEvent(event);
}

void TFormRemoteSettings::OnModeChanged()
{
    const bool share = !m_ui->RBtn_Local->isChecked();
    m_ui->Ed_UserName->setEnabled(share);
    m_ui->Ed_PassWord->setEnabled(share);
    m_ui->Chk_ShowPassword->setEnabled(share);
}

void TFormRemoteSettings::OnShowPassword()
{
    m_ui->Ed_PassWord->setEchoMode(m_ui->Chk_ShowPassword->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TFormRemoteSettings::OnOpenDir()
{
    FileRequest request;
    request.kind = FileRequest::Folder;
    request.caption = QStringLiteral("確認先のフォルダを指定");
    request.directory = m_ui->Ed_ServerPath->text();
    const QString folder = Ui().ChooseFile(request);
    if (!folder.isEmpty()) {
        // The administrator's own choice: shown whole, the limit governs typing only.
        ShowStoredText(m_ui->Ed_ServerPath, folder);
    }
}

void TFormRemoteSettings::OnOk()
{
    RemoteSettingsInput input;
    input.local = m_ui->RBtn_Local->isChecked();
    input.path = m_ui->Ed_ServerPath->text();
    input.user = m_ui->Ed_UserName->text();
    input.password = m_ui->Ed_PassWord->text();
    const RemoteSettingsCheck check = CheckRemoteSettings(input);
    if (!check.ok) {
        ShowMessageBox(kRemoteSettingsFormTitle, check.message, MsgIcon::Error);
        QLineEdit* field = check.focus == RemoteSettingsField::User       ? m_ui->Ed_UserName
                           : check.focus == RemoteSettingsField::Password ? m_ui->Ed_PassWord
                                                                          : m_ui->Ed_ServerPath;
        field->setFocus();
        return;
    }
    for (const QString& error : StoreRemoteSettings(input, gSettings.stored)) {
        ShowMessageBox(kRemoteSettingsFormTitle, error, MsgIcon::Error);
    }
    Wipe(input.user);
    Wipe(input.password);
    QString message;
    if (WriteSettings(2, message) != 0) {
        ShowMessageBox(kRemoteSettingsFormTitle, message, MsgIcon::Error);
    }
    accept();
}

void TFormRemoteSettings::OnCancel()
{
    Restore();
    reject();
}

}  // namespace kav
