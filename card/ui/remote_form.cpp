#include "card/ui/remote_form.h"

#include "card/qdv/kav_remote_id.h"
#include "card/remote_file/kav_remote_params.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global_rows.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/message_owner.h"
#include "ui_remote_form.h"

#include <QFontMetrics>
#include <cstring>

namespace kav {
namespace {

constexpr int kRemoteKeyLength = 16;

}  // namespace

TFormRemote::TFormRemote(QWidget* parent)
    : KavDialog(parent), m_ui(std::make_unique<Ui::TFormRemote>()), m_today([] { return CurrentDate(); })
{
    m_ui->setupUi(this);
    m_ui->Ed_RemoteKey->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The whole key stays readable, also in the disabled field that cannot be scrolled.
    const QFontMetrics metrics(m_ui->Ed_RemoteKey->font());
    m_ui->Ed_RemoteKey->setMinimumWidth(metrics.horizontalAdvance(QString(kRemoteKeyLength, u'W')) + 16);
    connect(m_ui->Btn_OK, &QPushButton::clicked, this, &TFormRemote::Btn_OKClick);
    connect(m_ui->Btn_Cancel, &QPushButton::clicked, this, &TFormRemote::reject);
    // Digits only.
    connect(m_ui->Ed_LimitDays, &QLineEdit::textEdited, this, [this](const QString& text) {
        QString digits;
        for (QChar c : text) {
            if (c >= u'0' && c <= u'9') {
                digits += c;
            }
        }
        if (digits != text) {
            m_ui->Ed_LimitDays->setText(digits);
        }
    });
}

TFormRemote::~TFormRemote() = default;

bool TFormRemote::StartRemoteForm(char (&remoteId)[17], QString& error)
{
    std::memcpy(m_remoteId, remoteId, sizeof m_remoteId);
    m_remoteId[16] = '\0';
    m_idGiven = m_remoteId[0] != '\0';
    QString key;
    if (m_idGiven && !CipherRemoteId(QString::fromLatin1(m_remoteId), key, error)) {
        return false;
    }
    m_ui->Ed_RemoteKey->setText(key);
    CentreOnScreen(this);
    m_params = AcceptedRemoteParams{};
    if (exec() != QDialog::Accepted) {
        error = QStringLiteral("中止しました。");
        return false;
    }
    SetRemoteGlobals(m_params);
    std::memcpy(remoteId, m_remoteId, sizeof m_remoteId);
    return true;
}

void TFormRemote::showEvent(QShowEvent* event)
{
    KavDialog::showEvent(event);
    SetMessageOwner(this);
    const QDate today = m_today();
    m_ui->DTPicker_Start->setDate(RemoteStartDateShown(gSettings.stored.remoteStartDate, today));
    m_ui->Ed_LimitDays->setText(RemoteDaysShown(gSettings.stored.remoteDays));
    m_ui->Ed_RemoteKey->setEnabled(!m_idGiven);
    if (m_idGiven) {
        m_ui->Ed_Pass->setFocus();
    } else {
        m_ui->Ed_RemoteKey->setFocus();
    }
}

bool TFormRemote::InputCheck(QString& error)
{
    RemoteParamsInput in{m_ui->Ed_RemoteKey->text(), m_ui->Ed_Pass->text(), m_ui->DTPicker_Start->date(),
                         m_ui->Ed_LimitDays->text(), m_today()};
    AcceptedRemoteParams params;
    const RemoteCheck check = RemoteInputCheck(in, params);
    m_ui->Ed_RemoteKey->setText(in.key);
    if (!check.ok) {
        error = check.message;
        if (QWidget* focus = findChild<QWidget*>(check.focus); focus != nullptr && focus->isEnabled()) {
            focus->setFocus();
        }
        return false;
    }
    m_params = params;
    return true;
}

void TFormRemote::Btn_OKClick()
{
    const auto busy = BusyCursor();
    QString error;
    if (!InputCheck(error)) {
        ShowMessageBox(QString::fromLatin1(kKeydeskTitle), error, MsgIcon::Error);
        return;
    }
    if (!m_idGiven && !RemoteIdFromKey(m_ui->Ed_RemoteKey->text(), m_remoteId, error)) {
        if (!error.isEmpty()) {
            ShowMessageBox(QString::fromLatin1(kKeydeskTitle), error, MsgIcon::Error);
        }
        return;
    }
    accept();
}

void TFormRemote::done(int result)
{
    if (result == QDialog::Accepted) {
        const QDate date = m_ui->DTPicker_Start->date();
        gSettings.stored.remoteStartDate = date.year() * 10000 + date.month() * 100 + date.day();
        gSettings.stored.remoteDays = m_ui->Ed_LimitDays->text().toInt();
    }
    KavDialog::done(result);
}

TFormRemote* FormRemote()
{
    static TFormRemote* form = new TFormRemote;
    return form;
}

bool StartRemoteForm(char (&remoteId)[17], QString& error)
{
    return FormRemote()->StartRemoteForm(remoteId, error);
}

}  // namespace kav
