#include "app/ui/startup/startup_dialogs.h"

#include "app/ui/startup/version_logo.h"

#include "ui_init_form.h"
#include "ui_pw_force_form.h"
#include "ui_version_form.h"

#include <QCloseEvent>

namespace kav {
namespace {

void RemoveCloseBox(QDialog* dialog)
{
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

}  // namespace

void OkOnlyDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

TFormInit::TFormInit(QWidget* parent) : OkOnlyDialog(parent), m_ui(std::make_unique<Ui::TFormInit>())
{
    m_ui->setupUi(this);
    RemoveCloseBox(this);
    connect(m_ui->Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    ResetChoices();
}

TFormInit::~TFormInit() = default;

void TFormInit::ResetChoices()
{
    const InitialChoices initial;
    m_ui->Chk_WinPassAuto->setChecked(initial.winPassAuto);
    m_ui->Chk_WinPass40->setChecked(initial.winPass40);
    m_ui->Chk_FixedSPass->setChecked(initial.fixedIssuerPassword);
}

InitialChoices TFormInit::Choices() const
{
    return {m_ui->Chk_WinPassAuto->isChecked(), m_ui->Chk_WinPass40->isChecked(), m_ui->Chk_FixedSPass->isChecked()};
}

InitialChoices TFormInit::Ask()
{
    ResetChoices();
    exec();
    return Choices();
}

TFormPWForce::TFormPWForce(QWidget* parent) : OkOnlyDialog(parent), m_ui(std::make_unique<Ui::TFormPWForce>())
{
    m_ui->setupUi(this);
    RemoveCloseBox(this);
    connect(m_ui->Chk_PWForce, &QCheckBox::toggled, this, &TFormPWForce::OnForceClicked);
    connect(m_ui->Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
}

TFormPWForce::~TFormPWForce() = default;

void TFormPWForce::SetValues(const PwForceValues& values)
{
    m_ui->Chk_PWForce->setChecked(values.force);
    m_ui->Chk_PWChangeNext->setChecked(values.changeNext);
    m_ui->Chk_NotShowWindow->setChecked(values.notShowAgain);
    OnForceClicked();
    m_ui->Chk_PWForce->setFocus();
}

PwForceValues TFormPWForce::Values() const
{
    return {m_ui->Chk_PWForce->isChecked(), m_ui->Chk_PWChangeNext->isChecked(), m_ui->Chk_NotShowWindow->isChecked()};
}

void TFormPWForce::OnForceClicked()
{
    m_ui->Chk_PWChangeNext->setEnabled(m_ui->Chk_PWForce->isChecked());
}

TFormVersion::TFormVersion(QWidget* parent) : KavDialog(parent), m_ui(std::make_unique<Ui::TFormVersion>())
{
    m_ui->setupUi(this);
    m_ui->Image1->setPixmap(VersionLogo(m_ui->Image1->minimumWidth()));
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
}

TFormVersion::~TFormVersion() = default;

void TFormVersion::Prepare(const QString& fileVersion, const VersionFlagTexts& db)
{
    setWindowTitle(QStringLiteral("Kav Keydesk のバージョン情報"));
    if (fileVersion.isEmpty()) {
        return;
    }
    const VersionDialogTexts texts = VersionDialogTextsFor(fileVersion, db);
    m_ui->Lab_AppVersion->setText(texts.appVersion);
    m_ui->Lab_FixedSPass_Value->setText(texts.fixedIssuerPassword);
    m_ui->Lab_WinPassVer_Value->setText(texts.winPassVersion);
}

}  // namespace kav
