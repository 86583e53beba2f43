#include "remote/ui/logon_pass_form.h"

#include "card/driver/kav_area_prepare.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/users/kav_user_records.h"
#include "remote/emergency_codes.h"
#include "remote/ui/check_list_view.h"
#include "remote/ui/logon_search.h"
#include "ui_logon_pass_form.h"

#include <QDate>
#include <QItemSelectionModel>
#include <QRegularExpressionValidator>

namespace kav {
namespace {

CheckListSortState s_passSort;  // kept for the life of the program

const QString& PassFormTitle()
{
    static const QString title = QString::fromLatin1(kKeydeskTitle);
    return title;
}

// The light field colour of an enabled result field.
void SetFieldColour(QLineEdit* edit, bool enabled)
{
    edit->setEnabled(enabled);
    edit->setStyleSheet(enabled ? QStringLiteral("QLineEdit { background-color: #F9F9F9; }") : QString());
}

}  // namespace

TFormLogonPass::TFormLogonPass(QWidget* parent) : KavDialog(parent), m_ui(std::make_unique<Ui::TFormLogonPass>())
{
    m_ui->setupUi(this);
    m_ui->Ed_Days->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), m_ui->Ed_Days));
    CheckListView& view = *m_ui->ListView_LogonUsers;
    view.SetRows(m_rows, LogonListCaptions(), false, &s_passSort);
    connect(m_ui->Btn_Search, &QPushButton::clicked, this, &TFormLogonPass::Btn_SearchClick);
    connect(m_ui->Btn_Exec, &QPushButton::clicked, this, [this] { (void)Btn_ExecClick(); });
    connect(view.selectionModel(), &QItemSelectionModel::selectionChanged, this, &TFormLogonPass::OnRowSelected);
}

TFormLogonPass::~TFormLogonPass() = default;

void TFormLogonPass::SetCreateCondition(const QString& logonUser)
{
    char preset[21] = {};
    m_presetLogonUser = StrToAnsiBuf(kCodePageAnsi, std::span<char>(preset, 21), logonUser) ? logonUser : QString();
}

void TFormLogonPass::Opened()
{
    m_ui->DtPicker_PWDate->setDate(CurrentDate());
    m_ui->Ed_KavUser->setText(AnsiField(gUserRow.kav_username));
    m_ui->Ed_LogonUser->setText(m_presetLogonUser);
    m_ui->Ed_Days->setVisible(gEmgPasswordMultiDate);
    m_ui->Lab_Days->setVisible(gEmgPasswordMultiDate);
}

void TFormLogonPass::Btn_SearchClick()
{
    const LogonSearchFields fields{m_ui->Ed_KavUser, m_ui->Ed_LogonUser, m_ui->Ed_FullName, m_ui->Ed_Comment,
                                   m_ui->Ed_Alias,   m_ui->Ed_Domain,    m_ui->Ed_Group};
    (void)RunLogonSearch(this, fields, LogonListKind::EmergencyCodes, m_rows, *m_ui->ListView_LogonUsers, {});
}

void TFormLogonPass::OnRowSelected()
{
    const int row = m_ui->ListView_LogonUsers->SelectedRow();
    if (row < 0 || row >= m_rows.Count()) {
        return;
    }
    const TLogonDataItem& item = m_rows.Get(row);
    m_winPassword = item.FWinPass;
    m_winPassAuto = item.FWinPassAuto;
    m_ui->Ed_ShowLogonUser->setText(item.FUserName);
    if (m_winPassAuto) {
        m_ui->Ed_ExtCode->setText(item.FExtCode);
    }
    SetFieldColour(m_ui->Ed_ExtCode, m_winPassAuto);
    SetFieldColour(m_ui->Ed_UrgPass, true);
}

bool TFormLogonPass::Btn_ExecClick()
{
    const auto busy = BusyCursor(Qt::WaitCursor);
    const int row = m_ui->ListView_LogonUsers->SelectedRow();
    EmergencyRequest request;
    request.logonUser = (row >= 0 ? m_rows.Get(row).FUserName : m_ui->Ed_ShowLogonUser->text()).trimmed();
    request.extCode = m_ui->Ed_ExtCode->text().trimmed();
    request.computerName = m_ui->Ed_PCName->text();
    request.firstDate = m_ui->DtPicker_PWDate->date();
    request.days = EmergencyDaysFromText(m_ui->Ed_Days->text());
    request.multiDate = gEmgPasswordMultiDate;
    request.computerNameRequired = gSettings.stored.emgComputerNameRequired == 1;
    request.winPassword = m_winPassword;
    request.winPassAuto = m_winPassAuto;
    request.format50 = LogonFormat50();
    if (!request.multiDate) {
        request.days = 1;
    }
    EmergencyOutcome outcome;
    if (!CheckEmergencyRequest(request, outcome)) {
        ShowError(PassFormTitle(), outcome.error);
        if (outcome.focusComputerName) {
            m_ui->Ed_PCName->setFocus();
        }
        return false;
    }
    setEnabled(false);
    const bool ok = GenerateEmergencyCodes(request, outcome);
    setEnabled(true);
    if (outcome.generated > 0) {
        m_ui->Ed_UrgCode->setText(outcome.firstCode);
        m_ui->Ed_UrgPass->setText(outcome.firstPassword);
    }
    if (!ok) {
        ShowError(PassFormTitle(), outcome.error);
        return false;
    }
    if (request.multiDate && AskYesNo(PassFormTitle(), EmergencyListDoneText(outcome.listPath))) {
        ShowFolder(PassFormTitle(), EmergencyListFolder(gDataFolder));
    }
    return true;
}

}  // namespace kav
