#include "card/ui/key_forms/show_dfinf1_form.h"

#include "card/areas/kav_card_checks.h"
#include "card/records/kav_card_fields.h"
#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/records/kav_card_status_view.h"
#include "card/ui/card_dialog_common.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/input_discard.h"
#include "ui_show_dfinf1_form.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QRegularExpression>

namespace kav {
namespace {

constexpr const char* kAreaKeys[kAreaCount] = {"Std1", "Std2", "Std3", "Std4", "Logon",
                                               "UArea", "Ext1", "Ext2", "Ext3"};

}  // namespace

bool ReadCardStatus(QString& message)
{
    if (ReadMvqDfInf1(message) != 0) {
        return false;
    }
    char serial[17] = {};
    if (!ReadKeySerial(serial, message)) {
        return false;
    }
    SetField(gUserRow.serialno, serial);
    return ReadAllAreaNames(message);
}

TFormShowDFINF1::TFormShowDFINF1(QWidget* parent)
    : KavDialog(parent), m_ui(std::make_unique<Ui::TFormShowDFINF1>())
{
    m_ui->setupUi(this);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->Btn_Reload, &QPushButton::clicked, this, &TFormShowDFINF1::Btn_ReloadClick);
}

TFormShowDFINF1::~TFormShowDFINF1() = default;

void TFormShowDFINF1::showEvent(QShowEvent* event)
{
    KavDialog::showEvent(event);
    FillView();
}

void TFormShowDFINF1::ClearView()
{
    for (QLabel* label : findChildren<QLabel*>(QRegularExpression(QStringLiteral("^Lab_(?!Area)")))) {
        label->clear();
    }
    for (const char* key : kAreaKeys) {
        auto* panel = findChild<QFrame*>(QStringLiteral("Pan_Status") + QLatin1String(key));
        panel->setBackgroundRole(QPalette::Base);
    }
}

void TFormShowDFINF1::FillView()
{
    std::array<QByteArray, 4> stdNames;
    std::array<QByteArray, 3> extNames;
    for (int n = 0; n < 4; ++n) {
        stdNames[std::size_t(n)] = FieldText(gStdAreaNameRows[n].areaname);
    }
    for (int n = 0; n < 3; ++n) {
        extNames[std::size_t(n)] = FieldText(gExtRows[n].areaname);
    }
    const CardStatusView view =
        MakeCardStatusView(gDfInf1, AnsiBufToStr(kCodePageAnsi, gUserRow.serialno), stdNames, extNames);
    m_ui->Lab_CardType->setText(view.cardType);
    m_ui->Lab_SerialNo->setText(view.serialNo);
    m_ui->Lab_LastUpdate->setText(view.lastUpdate);
    m_ui->Lab_FingerPrintUse->setText(view.fingerprintUse);
    m_ui->Lab_IssueStatus->setText(view.issueStatus);
    m_ui->Lab_DifferentIssue->setText(view.differentIssue);
    for (int area = 0; area < kAreaCount; ++area) {
        const QString key = QLatin1String(kAreaKeys[area]);
        findChild<QLabel*>(QStringLiteral("Lab_Status") + key)->setText(view.areaStatus[std::size_t(area)]);
        findChild<QFrame*>(QStringLiteral("Pan_Status") + key)
            ->setBackgroundRole(view.lockedPanel[std::size_t(area)] ? QPalette::Button : QPalette::Base);
    }
}

void TFormShowDFINF1::Btn_ReloadClick()
{
    QString message;
    {
        const auto busy = BusyCursor();
        if (ReadCardStatus(message)) {
            ClearView();
            FillView();
        }
        DiscardPendingInput();
    }
    ShowCardError(message);
    CloseKey();
}

}  // namespace kav
