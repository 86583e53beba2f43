#include "app/ui/chg_kav_name_form.h"

#include "app/user_name_rules.h"
#include "core/result/kav_message.h"
#include "core/result/kav_message_box.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/users/kav_user_admin.h"
#include "core/users/kav_user_lookup.h"
#include "ui_chg_kav_name_form.h"

#include <QTimer>

namespace kav {
namespace {

const QString kTitle = QString::fromUtf8(kKeydeskTitle);

}  // namespace

TFormChgKavName::TFormChgKavName(QWidget* parent) : KavDialog(parent), m_ui(std::make_unique<Ui::TFormChgKavName>())
{
    m_ui->setupUi(this);
    connect(m_ui->Btn_OK, &QPushButton::clicked, this, &TFormChgKavName::OnOk);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFormChgKavName::~TFormChgKavName() = default;

QString TFormChgKavName::NewKavUserName() const
{
    return m_ui->Ed_NewKavName->text();
}

void TFormChgKavName::Opened()
{
    m_ui->Lab_OldKavName->setText(m_oldName);
    m_ui->Ed_NewKavName->clear();
    QTimer::singleShot(0, m_ui->Ed_NewKavName, qOverload<>(&QWidget::setFocus));
}

void TFormChgKavName::Refuse(const QString& message, bool focusEdit)
{
    if (focusEdit) {
        m_ui->Ed_NewKavName->setFocus();
    }
    ShowError(kTitle, message);
}

void TFormChgKavName::OnOk()
{
    const auto busy = BusyCursor();
    const QString name = m_ui->Ed_NewKavName->text().trimmed();
    m_ui->Ed_NewKavName->setText(name);
    if (!name.isEmpty() && name == m_oldName) {
        accept();
        return;
    }
    // The new name goes into file names as a new user's does: the same checks.
    const UserNameCheck check = CheckNewUserNameText(name, QStringLiteral("新しいKavユーザー名"));
    if (!check.ok) {
        Refuse(check.message, true);
        return;
    }
    TKavUserRow row;
    (void)StrToAnsiBuf(kCodePageAnsi, row.kav_username, name);
    QString message;
    const int counted = CountUsers(row, message);
    if (counted == kDbOk) {
        Refuse(QStringLiteral("既に同じKavユーザー名が登録されています。"), true);
        return;
    }
    QString text;
    if (counted != kDbNoData) {
        GetDBResultText(counted, QString(), message, text);
        Refuse(text, false);
        return;
    }
    const int renamed = RenameKavUser(name, m_oldName, message);
    if (renamed != kDbOk) {
        GetDBResultText(renamed, QString(), message, text);
        Refuse(text, false);
        return;
    }
    ShowInfo(kTitle, QStringLiteral("Kavユーザー名を変更しました。"));
    accept();
}

}  // namespace kav
