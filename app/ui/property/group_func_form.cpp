#include "app/ui/property/group_func_form.h"

#include "app/property/property_rules.h"
#include "ui_group_func_form.h"

#include <QTimer>

namespace kav {

TFormGroupFunc::TFormGroupFunc(QWidget* parent) : KavDialog(parent), m_ui(std::make_unique<Ui::TFormGroupFunc>())
{
    m_ui->setupUi(this);
    m_ui->Ed_ZQFPolicy->SetInputMethodDisabled(true);
    connect(m_ui->Chk_PriorityKey, &QCheckBox::toggled, this, &TFormGroupFunc::Chk_PriorityKeyClick);
    connect(m_ui->Btn_OK, &QPushButton::clicked, this, &TFormGroupFunc::accept);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &TFormGroupFunc::reject);
}

TFormGroupFunc::~TFormGroupFunc() = default;

void TFormGroupFunc::SetGroupFunc(const QString& flags)
{
    const GroupFuncFlags parsed = ParseGroupFunc(flags.left(7));
    m_ui->Chk_NotUseKeyWinUser->setChecked(false);
    m_ui->Chk_LogoffLimit->setChecked(parsed.logoffLimit);
    m_ui->Chk_KeyLogoff->setChecked(parsed.keyLogoff);
    m_ui->Chk_NextDelete->setChecked(parsed.nextDelete);
    m_ui->Ed_ZQFPolicy->setText(parsed.policy);
    m_ui->Chk_PriorityKey->setChecked(parsed.priorityKey);
    m_ui->Chk_NotUseKeyWinUser->setChecked(parsed.notUseKeyWinUser);
    m_ui->Chk_VemkaComfirmorKey->setChecked(parsed.vemkaConfirmor);
    m_ui->Chk_VemkaOnlyPass->setChecked(parsed.vemkaOnlyPass);
    Chk_PriorityKeyClick();
}

QString TFormGroupFunc::GetGroupFunc() const
{
    GroupFuncFlags flags;
    flags.logoffLimit = m_ui->Chk_LogoffLimit->isChecked();
    flags.keyLogoff = m_ui->Chk_KeyLogoff->isChecked();
    flags.nextDelete = m_ui->Chk_NextDelete->isChecked();
    flags.policy = m_ui->Ed_ZQFPolicy->text().left(1);
    flags.priorityKey = m_ui->Chk_PriorityKey->isChecked();
    flags.notUseKeyWinUser = m_ui->Chk_NotUseKeyWinUser->isChecked();
    flags.vemkaConfirmor = m_ui->Chk_VemkaComfirmorKey->isChecked();
    flags.vemkaOnlyPass = m_ui->Chk_VemkaOnlyPass->isChecked();
    return GroupFuncText(flags);
}

void TFormGroupFunc::Opened()
{
    QTimer::singleShot(0, m_ui->Chk_LogoffLimit, qOverload<>(&QWidget::setFocus));
}

void TFormGroupFunc::Chk_PriorityKeyClick()
{
    m_ui->Chk_NotUseKeyWinUser->setEnabled(m_ui->Chk_PriorityKey->isChecked());
}

}  // namespace kav
