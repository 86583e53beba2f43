#include "app/ui/settings_form.h"

#include "app/main_options.h"
#include "core/db/kav_db_settings.h"
#include "core/result/kav_message.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/ui_qt/typing_limit.h"
#include "ui_settings_form.h"

#include <QCheckBox>
#include <QRegularExpressionValidator>

namespace kav {
namespace {

const QString kSettingsFormTitle = QString::fromUtf8(kKeydeskTitle);

std::array<QCheckBox*, kAreaCount> IssueBoxes(const Ui::TFormSettings& ui)
{
    return {ui.Chk_Std1, ui.Chk_Std2, ui.Chk_Std3, ui.Chk_Std4, ui.Chk_Logon,
            ui.Chk_UArea, ui.Chk_Ext1, ui.Chk_Ext2, ui.Chk_Ext3};
}

}  // namespace

TFormSettings::TFormSettings(QWidget* parent) : KavDialog(parent), m_ui(std::make_unique<Ui::TFormSettings>())
{
    m_ui->setupUi(this);
    for (QLineEdit* edit : {m_ui->Ed_ExcludeExtArea, m_ui->Ed_Logon_FixedGroup, m_ui->Ed_DBBackUpFolder,
                            m_ui->Ed_DBBackUpUser, m_ui->Ed_DBBackUpPass, m_ui->Ed_RemoteCopyFolder}) {
        SetTypingLimit(edit, edit->maxLength());
    }
    m_ui->Ed_ShowCount->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), m_ui->Ed_ShowCount));
    m_ui->Ed_DBBackUpPass->setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(m_ui->Chk_PWForce, &QCheckBox::toggled, m_ui->Chk_PWChangeNext, &QWidget::setEnabled);
    connect(m_ui->Chk_ShowPassword, &QCheckBox::toggled, this, [this](bool shown) {
        m_ui->Ed_DBBackUpPass->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    });
    connect(m_ui->Btn_DBBackUp, &QPushButton::clicked, this,
            [this] { ChooseFolder(QStringLiteral("バックアップ先のフォルダを指定"), m_ui->Ed_DBBackUpFolder); });
    connect(m_ui->Btn_RemoteCopy, &QPushButton::clicked, this,
            [this] { ChooseFolder(QStringLiteral("コピー先のフォルダを指定"), m_ui->Ed_RemoteCopyFolder); });
    connect(m_ui->Btn_OK, &QPushButton::clicked, this, &TFormSettings::OnOk);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
}

TFormSettings::~TFormSettings() = default;

void TFormSettings::SetSettingData(int& count) const
{
    count = m_ui->Ed_ShowCount->text().toInt();
}

void TFormSettings::Opened()
{
    SettingsGlobals globals;
    globals.shownCount = m_shownCount;
    globals.multiEmgLogonPass = gEmgPasswordMultiDate;
    globals.userForceDelete = gUserForceDelete;
    globals.remoteStandAlone = gRemoteStandAlone;
    globals.excludedExtList = gExcludeExtList;
    QStringList messages;
    const SettingsValues values = LoadSettingsValues(gSettings, globals, messages);
    Fill(values);
    m_ui->Chk_ShowPassword->setChecked(gShowPassword);
    m_ui->Ed_DBBackUpPass->setEchoMode(gShowPassword ? QLineEdit::Normal : QLineEdit::Password);
    m_ui->PgCtrl_Settings->setCurrentIndex(0);
    for (const QString& message : messages) {
        ShowError(kSettingsFormTitle, message);
    }
}

void TFormSettings::Fill(const SettingsValues& v)
{
    Ui::TFormSettings& ui = *m_ui;
    ui.Ed_ShowCount->setText(v.showCount);
    ui.Chk_MultiEmgLogonPass->setChecked(v.multiEmgLogonPass);
    ui.Chk_UserForceDelete->setChecked(v.userForceDelete);
    ui.Chk_RemoteStandAlone->setChecked(v.remoteStandAlone);
    ui.Chk_EmgNeedPCName->setChecked(v.emgNeedPcName);
    ui.Chk_UseSubCode->setChecked(v.useSubcode);
    const auto boxes = IssueBoxes(ui);
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->setChecked(v.issueTogether[i]);
    }
    ShowStoredText(ui.Ed_ExcludeExtArea, v.excludeExtArea);
    ShowStoredText(ui.Ed_Logon_FixedGroup, v.fixedGroup);
    ui.Chk_WinPWNotUpdate->setChecked(v.winPwNotUpdate);
    ui.Chk_WinPassAuto->setChecked(v.winPassAuto);
    ui.Chk_PWForce->setChecked(v.pwForce);
    ui.Chk_PWChangeNext->setChecked(v.pwChangeNext);
    ui.Chk_PWChangeNext->setEnabled(v.pwForce);
    ui.Chk_NotShowWindow->setChecked(v.notShowWindow);
    ShowStoredText(ui.Ed_DBBackUpFolder, v.backupFolder);
    // Setting a text clears the edits' modified flags: only typing marks a credential edited.
    ShowStoredText(ui.Ed_DBBackUpUser, v.backupUser);
    ShowStoredText(ui.Ed_DBBackUpPass, v.backupPassword);
    ShowStoredText(ui.Ed_RemoteCopyFolder, v.remoteCopyFolder);
}

SettingsValues TFormSettings::Values() const
{
    const Ui::TFormSettings& ui = *m_ui;
    SettingsValues v;
    v.showCount = ui.Ed_ShowCount->text();
    v.multiEmgLogonPass = ui.Chk_MultiEmgLogonPass->isChecked();
    v.userForceDelete = ui.Chk_UserForceDelete->isChecked();
    v.remoteStandAlone = ui.Chk_RemoteStandAlone->isChecked();
    v.emgNeedPcName = ui.Chk_EmgNeedPCName->isChecked();
    v.useSubcode = ui.Chk_UseSubCode->isChecked();
    const auto boxes = IssueBoxes(ui);
    for (size_t i = 0; i < boxes.size(); ++i) {
        v.issueTogether[i] = boxes[i]->isChecked();
    }
    v.excludeExtArea = ui.Ed_ExcludeExtArea->text();
    v.fixedGroup = ui.Ed_Logon_FixedGroup->text();
    v.winPwNotUpdate = ui.Chk_WinPWNotUpdate->isChecked();
    v.winPassAuto = ui.Chk_WinPassAuto->isChecked();
    v.pwForce = ui.Chk_PWForce->isChecked();
    v.pwChangeNext = ui.Chk_PWChangeNext->isChecked();
    v.notShowWindow = ui.Chk_NotShowWindow->isChecked();
    v.backupFolder = ui.Ed_DBBackUpFolder->text();
    v.backupUser = ui.Ed_DBBackUpUser->text();
    v.backupUserEdited = ui.Ed_DBBackUpUser->isModified();
    v.backupPassword = ui.Ed_DBBackUpPass->text();
    v.backupPasswordEdited = ui.Ed_DBBackUpPass->isModified();
    v.remoteCopyFolder = ui.Ed_RemoteCopyFolder->text();
    return v;
}

void TFormSettings::ChooseFolder(const QString& caption, QWidget* edit)
{
    auto* line = static_cast<QLineEdit*>(edit);
    FileRequest request;
    request.kind = FileRequest::Folder;
    request.caption = caption;
    request.directory = line->text();
    const QString folder = Ui().ChooseFile(request);
    if (!folder.isEmpty()) {
        // The administrator's own choice: shown whole, the limit governs typing only.
        ShowStoredText(line, folder);
    }
}

void TFormSettings::OnOk()
{
    const SettingsValues values = Values();
    const SettingsCheck check = CheckSettingsValues(values);
    if (!check.ok) {
        ShowError(kSettingsFormTitle, check.message);
        if (QWidget* page = findChild<QWidget*>(check.page)) {
            m_ui->PgCtrl_Settings->setCurrentWidget(page);
        }
        if (QWidget* focus = findChild<QWidget*>(check.focus)) {
            focus->setFocus();
        }
        return;
    }
    gUserForceDelete = values.userForceDelete;
    gRemoteStandAlone = values.remoteStandAlone;
    (void)WriteSettingsDialogOptions(values.multiEmgLogonPass, values.showCount.toInt(), values.remoteStandAlone);
    gEmgPasswordMultiDate = values.multiEmgLogonPass;
    QStringList messages;
    StoreSettingsValues(values, gSettings, messages);
    gExcludeExtList = ExcludedExtList(values.excludeExtArea);
    gFixedGroupSet = !values.fixedGroup.isEmpty();
    gRemoteCopyDated = !values.remoteCopyFolder.isEmpty();
    for (const QString& message : messages) {
        ShowError(kSettingsFormTitle, message);
    }
    QString dbMessage;
    if (const int rc = WriteSettings(2, dbMessage); rc != kDbOk) {
        QString text;
        GetDBResultText(rc, QString(), dbMessage, text);
        ShowError(kSettingsFormTitle, text);
    }
    accept();
}

}  // namespace kav
