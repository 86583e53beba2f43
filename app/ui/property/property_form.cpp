#include "app/ui/property/property_form.h"

#include "app/command_road.h"
#include "app/command_table.h"
#include "app/property/property_rules.h"
#include "app/ui/property/group_func_form.h"
#include "app/ui/kav_edit.h"
#include "card/areas/kav_card_session.h"
#include "core/current_user/kav_current_user.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/text/norlo_utils.h"
#include "core/ui/kav_ui.h"
#include "core/ui_qt/busy_cursor.h"
#include "core/ui_qt/message_owner.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "ui_property_form.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace kav {
namespace {

const QString kPropertyFormTitle = QString::fromLatin1(kKeydeskTitle);
const QDate kFarDate(2099, 12, 31);
const QString kBullet = QStringLiteral("●");

// The copy buffer: one user with all areas, for the program run.
TKavUserRecords& CopyBuffer()
{
    static TKavUserRecords buffer;
    return buffer;
}

QString Utf16Field(const char16_t* text, int max)
{
    int n = 0;
    while (n < max && text[n] != u'\0') {
        ++n;
    }
    return QString::fromUtf16(text, n);
}

}  // namespace

TFormProperty::TFormProperty(QWidget* parent)
    : KavDialog(parent), m_ui(std::make_unique<Ui::TFormProperty>()), m_today([] { return CurrentDate(); })
{
    m_ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_areaNames = new QStringListModel(this);
    for (QComboBox* combo : {m_ui->Comb_StdArea1, m_ui->Comb_StdArea2, m_ui->Comb_StdArea3, m_ui->Comb_StdArea4}) {
        combo->setModel(m_areaNames);
        // Sized for a name of 16 characters: measuring 100,000 names would hold up the showing.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(16);
    }
    m_maskTimer = new QTimer(this);
    m_maskTimer->setInterval(1000);
    connect(m_maskTimer, &QTimer::timeout, this, &TFormProperty::MaskWindowsPass);
    m_startRemote = [](char (&id)[17], QString& message) {
        (void)id;
        message.clear();
        return false;
    };
    SetUpEdits();
    ConnectControls();
}

TFormProperty::~TFormProperty() = default;

void TFormProperty::SetUpEdits()
{
    struct Limit {
        KavEdit* edit;
        int units;
    };
    const Limit limits[] = {{m_ui->Ed_KavUserName, 20}, {m_ui->Ed_DBComment, 128}, {m_ui->Ed_LogonUserName, 20},
                            {m_ui->Ed_LogonAlias, 16},  {m_ui->Ed_LogonDomain, 15}, {m_ui->Ed_LogonGroup, 20},
                            {m_ui->Ed_LogonFull, 48},   {m_ui->Ed_LogonComment, 48}};
    for (const Limit& limit : limits) {
        limit.edit->SetUnitLimit(limit.units);
    }
    for (KavEdit* edit : {m_ui->Ed_PassS1, m_ui->Ed_PassS2, m_ui->Ed_PassH1, m_ui->Ed_PassH2, m_ui->Ed_StdOpId1,
                          m_ui->Ed_StdOpId2, m_ui->Ed_StdOpId3, m_ui->Ed_StdOpId4, m_ui->Ed_LogonGroupFunc,
                          m_ui->Ed_LogonExtCode, m_ui->Ed_WindowsPass}) {
        edit->SetTag(kEditTagHalfWidthOnly);
        edit->SetInputMethodDisabled(true);
    }
    for (KavEdit* edit : {m_ui->Ed_UAreaFile, m_ui->Ed_Ext1File, m_ui->Ed_Ext2File, m_ui->Ed_Ext3File}) {
        edit->SetTag(kEditTagCharCount);
        edit->SetUnitLimit(259);
        edit->installEventFilter(this);
    }
    m_ui->Ed_WindowsPass->SetSecret(true);
}

void TFormProperty::ConnectControls()
{
    for (int area = 0; area < kAreaCount; ++area) {
        // activated: the administrator's choices only; the program runs
        // TaskSelected itself where it selects an item.
        connect(TaskCombo(area), &QComboBox::activated, this, [this, area] { TaskSelected(area); });
    }
    const QRadioButton* bulk[] = {m_ui->RBtn_AllDeSelect, m_ui->RBtn_AllIssue, m_ui->RBtn_AllUpdate,
                                  m_ui->RBtn_AllDelete};
    for (int b = 0; b < 4; ++b) {
        connect(bulk[b], &QRadioButton::clicked, this, [this, b] { BulkSelect(b); });
    }
    connect(m_ui->Btn_Exec, &QPushButton::clicked, this, &TFormProperty::Btn_ExecClick);
    connect(m_ui->Btn_Close, &QPushButton::clicked, this, &TFormProperty::reject);
    connect(m_ui->Btn_Copy, &QPushButton::clicked, this, &TFormProperty::Btn_CopyClick);
    connect(m_ui->Btn_Paste, &QPushButton::clicked, this, &TFormProperty::Btn_PasteClick);
    connect(m_ui->Btn_GroupFunc, &QPushButton::clicked, this, &TFormProperty::Btn_GroupFuncClick);
    connect(m_ui->Btn_StdAreaName, &QPushButton::clicked, this, &TFormProperty::Btn_StdAreaNameClick);
    connect(m_ui->Btn_UAreaFile, &QPushButton::clicked, this, [this] { ChooseFile(0); });
    connect(m_ui->Btn_Ext1File, &QPushButton::clicked, this, [this] { ChooseFile(1); });
    connect(m_ui->Btn_Ext2File, &QPushButton::clicked, this, [this] { ChooseFile(2); });
    connect(m_ui->Btn_Ext3File, &QPushButton::clicked, this, [this] { ChooseFile(3); });
    const QComboBox* names[] = {m_ui->Comb_StdArea1, m_ui->Comb_StdArea2, m_ui->Comb_StdArea3, m_ui->Comb_StdArea4};
    for (int n = 0; n < 4; ++n) {
        connect(names[n], &QComboBox::activated, this, [this, n] { StdAreaNameSelected(n); });
    }
    const QDateEdit* pickers[] = {m_ui->DTPicker_Std1, m_ui->DTPicker_Std2, m_ui->DTPicker_Std3, m_ui->DTPicker_Std4,
                                  m_ui->DTPicker_Logon};
    for (int i = 0; i < 5; ++i) {
        connect(pickers[i], &QDateEdit::dateChanged, this, [this, i] { DateChanged(i); });
    }
    connect(m_ui->Ed_KavUserName, &QLineEdit::textChanged, this, &TFormProperty::UpdateExecEnabled);
    connect(m_ui->Chk_PassVisible, &QCheckBox::toggled, this, [this](bool visible) {
        for (QLineEdit* edit : {m_ui->Ed_PassS1, m_ui->Ed_PassS2, m_ui->Ed_PassH1, m_ui->Ed_PassH2}) {
            edit->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
        }
    });
    connect(m_ui->Chk_FingerPrint, &QCheckBox::toggled, this, &TFormProperty::FingerprintClicked);
    connect(m_ui->RBtn_WinPassByHand, &QRadioButton::clicked, this, &TFormProperty::WinPassByHandClicked);
    connect(m_ui->RBtn_WinPassAuto, &QRadioButton::clicked, this, &TFormProperty::WinPassAutoClicked);
    connect(m_ui->Chk_WinPWNotUpdate, &QCheckBox::clicked, this, &TFormProperty::WinPWNotUpdateClicked);
    connect(m_ui->Ed_WindowsPass, &QLineEdit::textEdited, this, &TFormProperty::WindowsPassEdited);
}

bool TFormProperty::FixedIssuer() const
{
    return gFixedIssuerPasswordSet;
}

QSize TFormProperty::sizeHint() const
{
    // Qt's scroll area asks for at most a few dozen lines; this one asks for
    // all of its contents, with room for its vertical scroll bar.
    const QScrollArea* area = m_ui->ScrollArea;
    const QSize shown = area->sizeHint();
    const QSize whole = m_ui->ScrollContents->sizeHint() +
                        QSize(2 * area->frameWidth() + area->verticalScrollBar()->sizeHint().width(),
                              2 * area->frameWidth());
    return KavDialog::sizeHint() +
           QSize(std::max(0, whole.width() - shown.width()), std::max(0, whole.height() - shown.height()));
}

void TFormProperty::Opened()
{
    m_settingUp = true;
    const int code = CommandCode;
    m_ui->Pan_TaskMenu->setVisible(code != cmd::kUserShow && code != cmd::kKeyInvalidate &&
                                   code != cmd::kWriteToKey);
    gWinPassNoUpdate = false;
    m_leadingPicker = -1;
    m_couplingStopped = false;
    m_paths = {};
    m_lastRunOk = m_lastRunFailed = false;
    m_unrecorded.reset();
    if (gShowPassword && !m_ui->Chk_PassVisible->isChecked()) {
        m_ui->Chk_PassVisible->setChecked(true);
    }
    const CheckedPasswords& last = LastPasswords();
    m_ui->Ed_PassS1->setText(AnsiBufToStr(kCodePageAnsi, last.issuer));
    m_ui->Ed_PassS2->setText(AnsiBufToStr(kCodePageAnsi, last.issuer));
    m_ui->Ed_PassH1->setText(AnsiBufToStr(kCodePageAnsi, last.owner));
    m_ui->Ed_PassH2->setText(AnsiBufToStr(kCodePageAnsi, last.owner));
    for (QDateEdit* picker : {m_ui->DTPicker_Std1, m_ui->DTPicker_Std2, m_ui->DTPicker_Std3, m_ui->DTPicker_Std4,
                              m_ui->DTPicker_Logon}) {
        picker->setDate(kFarDate);
    }
    FillAreaNames();
    (gSettings.stored.winPassAuto == 1 ? m_ui->RBtn_WinPassAuto : m_ui->RBtn_WinPassByHand)->setChecked(true);
    if (FixedIssuer()) {
        const QString fixed = AnsiBufToStr(kCodePageAnsi, gFixedIssuerPassword);
        for (KavEdit* edit : {m_ui->Ed_PassS1, m_ui->Ed_PassS2}) {
            edit->setText(fixed);
            SetFieldOpen(edit, false);
        }
    }
    gFingerprintAtStart = uint16_t(gUserRow.user_data.fingerprint);
    m_ui->Ed_WindowsPass->setMaxLength(
        AnsiBufToStr(kCodePageAnsi, gDBVersion.version_data.logonFormat) == u"50" ? 20 : 14);
    m_hiddenWinPass.clear();
    m_shownWinPass.clear();
    SetupPropertyMode();
    m_settingUp = false;
    QTimer::singleShot(0, this, &TFormProperty::AfterShown);
}

void TFormProperty::done(int result)
{
    CloseKey();
    KavDialog::done(result);
}

void TFormProperty::FillAreaNames()
{
    QStringList names;
    names.reserve(gAreaNameList.Count() + 1);
    names << kItemNone;
    for (int i = 0; i < gAreaNameList.Count(); ++i) {
        names << AnsiBufToStr(kCodePageAnsi, gAreaNameList.Row(i).areaname);
    }
    // One model for the four combos: the names are converted once.
    m_areaNames->setStringList(names);
    for (QComboBox* combo : {m_ui->Comb_StdArea1, m_ui->Comb_StdArea2, m_ui->Comb_StdArea3, m_ui->Comb_StdArea4}) {
        combo->setCurrentIndex(0);
    }
}

void TFormProperty::SetupPropertyMode()
{
    const int code = CommandCode;
    gAreaTaskCodes.fill(kTaskNothing);
    m_ui->Ed_KavUserName->setText(AnsiBufToStr(kCodePageAnsi, gUserRow.kav_username));
    m_ui->Ed_Serial->setText(AnsiBufToStr(kCodePageAnsi, gUserRow.serialno));
    m_ui->Ed_DBComment->setText(Utf16Field(gUserRow.user_data.remark, 128));
    ApplyMode();

    const bool bound = CardBound();
    const bool combosOn = code != cmd::kKeyInvalidate &&
                          !(code == cmd::kKeyIssue && !bound && GetAreaSetState(gUserRow) != 0);
    SetFingerprintField();
    for (int area = 0; area < kAreaCount; ++area) {
        const bool filled = AreaHasData(area) || (code == cmd::kKeyRead && gUserRow.areas[area].update == 1);
        TaskCombo(area)->setEnabled(combosOn);
        if (filled) {
            if (area < kStdAreaCount) {
                FillStdArea(area);
            } else if (area == kAreaLogon) {
                FillLogonArea();
            } else if (area == kAreaUArea) {
                SetFileEdit(Utf16Field(gUAreaRow.uarea_data.accountFile, 260), m_ui->Ed_UAreaFile);
            } else {
                const int n = area - kAreaExt1;
                SetFileEdit(Utf16Field(gExtRows[n].filename, 261),
                            findChild<KavEdit*>(QStringLiteral("Ed_Ext%1File").arg(n + 1)));
            }
            SetupTaskCombo(area, AreaState(area));
        } else {
            if (area < kStdAreaCount) {
                findChild<QCheckBox*>(QStringLiteral("Chk_PersonalKey_Std%1").arg(area + 1))->setChecked(true);
            }
            SetupTaskCombo(area, 0);
        }
    }
    if (code == cmd::kUserShow) {
        // Shown files can be read in full but not changed.
        for (KavEdit* edit : {m_ui->Ed_UAreaFile, m_ui->Ed_Ext1File, m_ui->Ed_Ext2File, m_ui->Ed_Ext3File}) {
            if (!edit->text().isEmpty()) {
                edit->setEnabled(true);
                edit->setReadOnly(true);
                QPalette palette = edit->palette();
                palette.setColor(QPalette::Text, QColor(0x80, 0x80, 0x80));
                edit->setPalette(palette);
            }
        }
    }
    if (code == cmd::kUserShow && StateLabel(kAreaLogon)->text() == kIssuedLabel) {
        setWindowTitle(windowTitle() + PwForceCaptionSuffix(gLogonRow.logon_data.ownerPwForce,
                                                            AnsiBufToStr(kCodePageAnsi,
                                                                         gLogonRow.logon_data.ownerPwChangeDate)));
    }
    if (code == cmd::kUserCopy) {
        gUserRow = TKavUserRow{};
        gUserRowSaved = TKavUserRow{};
    }
    if (gRemoteMode) {
        m_ui->Btn_Exec->setText(ExecButtonCaption(code, true, gInvalidateMode));
        if (gInvalidateMode) {
            m_ui->RBtn_AllDelete->setChecked(true);
            BulkSelect(3);
        }
    }
}

void TFormProperty::SetPasswordFieldsOff()
{
    m_ui->Chk_PassVisible->setEnabled(false);
    for (KavEdit* edit : {m_ui->Ed_PassS1, m_ui->Ed_PassS2, m_ui->Ed_PassH1, m_ui->Ed_PassH2}) {
        SetFieldOpen(edit, false);
        edit->clear();
    }
}

void TFormProperty::ApplyMode()
{
    const int code = CommandCode;
    setWindowTitle(PropertyCaption(code, gRemoteMode, gInvalidateMode));
    m_ui->Btn_Exec->setText(ExecButtonCaption(code, false, gInvalidateMode));
    const auto panelsOff = [this] {
        for (QWidget* panel : {m_ui->Pan_StdArea, m_ui->Pan_LogonArea, m_ui->Pan_UserArea, m_ui->Pan_ExtArea}) {
            panel->setEnabled(false);
        }
    };
    const auto bulkOff = [this] {
        for (QWidget* radio : {m_ui->RBtn_AllDeSelect, m_ui->RBtn_AllIssue, m_ui->RBtn_AllUpdate,
                               m_ui->RBtn_AllDelete}) {
            radio->setEnabled(false);
        }
    };
    const auto hideUpdateDelete = [this] {
        m_ui->RBtn_AllUpdate->hide();
        m_ui->RBtn_AllDelete->hide();
    };
    const auto serialOff = [this] {
        m_ui->Ed_Serial->clear();
        SetFieldOpen(m_ui->Ed_Serial, false);
    };
    const int pwForce = PwForceIndexFromSettings(gSettings.stored);
    switch (code) {
        case cmd::kUserNew:
        case cmd::kUserCopy:
            m_ui->Ed_KavUserName->setEnabled(true);
            serialOff();
            SetPasswordFieldsOff();
            hideUpdateDelete();
            if (code == cmd::kUserNew) {
                m_ui->Comb_PWForce->setCurrentIndex(pwForce);
            }
            break;
        case cmd::kUserUpdate:
            m_ui->Ed_KavUserName->setEnabled(false);
            serialOff();
            SetPasswordFieldsOff();
            hideUpdateDelete();
            m_ui->Comb_PWForce->setCurrentIndex(pwForce);
            break;
        case cmd::kUserShow:
            m_ui->Ed_KavUserName->setEnabled(false);
            SetFieldOpen(m_ui->Ed_Serial, false);
            m_ui->Chk_PassVisible->hide();
            for (KavEdit* edit : {m_ui->Ed_PassS1, m_ui->Ed_PassS2, m_ui->Ed_PassH1, m_ui->Ed_PassH2}) {
                SetFieldOpen(edit, false);
                edit->clear();
            }
            SetFieldOpen(m_ui->Ed_DBComment, false);
            for (int area = 0; area < kAreaCount; ++area) {
                TaskCombo(area)->hide();
            }
            m_ui->Btn_StdAreaName->hide();
            m_ui->Btn_GroupFunc->hide();
            m_ui->Btn_Exec->setEnabled(false);
            break;
        case cmd::kKeyIssue:
            m_ui->Ed_KavUserName->setEnabled(false);
            ApplyMode300();
            break;
        case cmd::kKeyInvalidate:
            m_ui->Ed_KavUserName->setEnabled(false);
            for (KavEdit* edit : {m_ui->Ed_PassS2, m_ui->Ed_PassH1, m_ui->Ed_PassH2}) {
                SetFieldOpen(edit, false);
                if (gInvalidateMode) {
                    edit->clear();
                }
            }
            panelsOff();
            if (gInvalidateMode) {
                m_ui->RBtn_AllDelete->setText(QStringLiteral("発行済みの全エリアを無効化"));
                if (m_ui->Ed_PassS1->isEnabled()) {
                    m_ui->Ed_PassS1->setFocus();
                }
            }
            break;
        case cmd::kKeyRead:
            m_ui->Ed_KavUserName->setEnabled(!gKeyRegistered);
            SetPasswordFieldsOff();
            panelsOff();
            bulkOff();
            break;
        case cmd::kWriteToKey:
            m_ui->Ed_KavUserName->setEnabled(false);
            if (GetAreaSetState(gUserRow) == 0) {
                SetFieldOpen(m_ui->Ed_PassH1, false);
                SetFieldOpen(m_ui->Ed_PassH2, false);
            }
            panelsOff();
            bulkOff();
            break;
        default:
            break;
    }
}

bool TFormProperty::CardBound() const
{
    // Judged from the row as read: the card check of 300 copies the serial of
    // the card in the reader into the current row before the dialog opens.
    return gUserRowSaved.key_status != key_state::kNone ||
           CharLength(AnsiBufToStr(kCodePageAnsi, gUserRowSaved.serialno)) == 16;
}

void TFormProperty::ApplyMode300()
{
    const bool bound = CardBound();
    const int set = GetAreaSetState(gUserRow);
    if (!bound) {
        if (set != 0) {
            for (QWidget* radio : {m_ui->RBtn_AllDeSelect, m_ui->RBtn_AllIssue, m_ui->RBtn_AllUpdate,
                                   m_ui->RBtn_AllDelete}) {
                radio->setEnabled(false);
            }
        } else {
            m_ui->RBtn_AllUpdate->hide();
            m_ui->RBtn_AllDelete->hide();
        }
    } else if (set != 0) {
        if (set == 2) {
            SetFieldOpen(m_ui->Ed_PassS2, false);
            if (!m_paste) {
                m_ui->RBtn_AllIssue->hide();
                m_ui->Ed_PassS2->clear();
            }
        }
        SetFieldOpen(m_ui->Ed_PassH1, false);
        SetFieldOpen(m_ui->Ed_PassH2, false);
    } else {
        m_ui->RBtn_AllUpdate->hide();
        m_ui->RBtn_AllDelete->hide();
    }
    if (gUserRow.areas[kAreaLogon].auto_ == 0) {
        m_ui->Comb_PWForce->setCurrentIndex(PwForceIndexFromSettings(gSettings.stored));
    }
}

void TFormProperty::SetFingerprintField()
{
    const int code = CommandCode;
    const bool sensor = gCardKind == 2 || (gCardKind == 0 && gUserRow.user_data.cardKind == 2);
    if (!sensor) {
        if (code == cmd::kUserShow || code == cmd::kKeyRead || code == cmd::kKeyIssue ||
            code == cmd::kKeyInvalidate) {
            m_ui->Chk_FingerPrint->setEnabled(false);
            m_ui->Pan_FPA->setToolTip(QStringLiteral("この機能は指紋認証対応カードの使用時のみ利用可能です。"));
        }
    } else if (code == cmd::kUserShow || code == cmd::kKeyRead || code == cmd::kKeyInvalidate) {
        m_ui->Chk_FingerPrint->setEnabled(false);
    } else {
        m_ui->Chk_FingerPrint->setEnabled(true);
        m_ui->Chk_FingerPrint->setToolTip(QString());
        m_ui->Pan_FPA->setToolTip(QString());
    }
    m_ui->Chk_FingerPrint->setChecked(gUserRow.user_data.fingerprint == 1);
}

void TFormProperty::FillStdArea(int n)
{
    const QString name = AnsiBufToStr(kCodePageAnsi, gStdAreaNameRows[n].areaname);
    int32_t id = 0;
    QString subcode;
    int index = 0;
    FindAreaName(name, id, subcode, index);
    findChild<QComboBox*>(QStringLiteral("Comb_StdArea%1").arg(n + 1))->setCurrentIndex(index);
    findChild<KavEdit*>(QStringLiteral("Ed_StdOpId%1").arg(n + 1))
        ->setText(AnsiBufToStr(kCodePageAnsi, gStdRows[n].operator_id));
    QDate date;
    if (YmdBufToDate(date, gStdRows[n].invalid_date)) {
        findChild<QDateEdit*>(QStringLiteral("DTPicker_Std%1").arg(n + 1))->setDate(date);
    }
    findChild<QCheckBox*>(QStringLiteral("Chk_PersonalKey_Std%1").arg(n + 1))
        ->setChecked(gStdRows[n].std_data.personalKeys == 1);
    const std::array<bool, 9> keys =
        FlagTextToBools(QString::fromLatin1(gStdRows[n].std_data.sharedKeys, sizeof gStdRows[n].std_data.sharedKeys));
    for (int k = 0; k < 9; ++k) {
        findChild<QCheckBox*>(QStringLiteral("Chk_ShareKey0%1_Std%2").arg(k).arg(n + 1))->setChecked(keys[size_t(k)]);
    }
}

void TFormProperty::FillLogonArea()
{
    const auto text = [](const auto& field) { return AnsiBufToStr(kCodePageAnsi, field); };
    m_ui->Ed_LogonUserName->setText(text(gLogonRow.username));
    m_ui->Ed_LogonFull->setText(text(gLogonRow.fullname));
    m_ui->Ed_LogonComment->setText(text(gLogonRow.comment));
    m_ui->Ed_LogonDomain->setText(text(gLogonRow.domain));
    const QString group = text(gLogonRow.group);
    const qsizetype semicolon = group.indexOf(u';');
    m_ui->Ed_LogonGroup->setText(semicolon < 0 ? group : group.left(semicolon));
    m_ui->Ed_LogonGroupFunc->setText(semicolon < 0 ? QString() : group.mid(semicolon + 1));
    m_ui->Ed_LogonAlias->setText(text(gLogonRow.alias));
    QDate date;
    if (YmdBufToDate(date, gLogonRow.invalid_date)) {
        m_ui->DTPicker_Logon->setDate(date);
    }
    m_ui->Ed_LogonExtCode->setText(text(gLogonRow.extcode));
    int function = gLogonRow.function;
    m_ui->Chk_LogonRemovable->setChecked(function >= 4);
    function %= 4;
    m_ui->Chk_LogonLogoff->setChecked(function >= 2);
    m_ui->Chk_LogonLock->setChecked(function % 2 == 1);
    const int force = gLogonRow.logon_data.ownerPwForce;
    m_ui->Comb_PWForce->setCurrentIndex(force >= 0 && force <= 2 ? force : 0);
    gOwnerPwForce = force == 1 || force == 2;
    gOwnerPwForceNext = force == 2;
    const QString stored = text(gLogonRow.logon_data.windowsPassword);
    const bool automatic = gLogonRow.logon_data.windowsPasswordAuto == 1;
    (automatic ? m_ui->RBtn_WinPassAuto : m_ui->RBtn_WinPassByHand)->setChecked(true);
    if (!automatic || CommandCode == cmd::kKeyRead) {
        m_hiddenWinPass = stored;
        m_shownWinPass = QString(stored.size(), kBullet[0]);
        m_ui->Ed_WindowsPass->setText(m_shownWinPass);
    }
}

void TFormProperty::AfterShown()
{
    const int code = CommandCode;
    m_ui->Btn_Copy->setEnabled(code == cmd::kUserShow);
    if (code == cmd::kUserShow) {
        m_ui->Btn_Copy->setFocus();
    }
    const bool copied = CopyBuffer().user.user_auto != 0;
    m_ui->Btn_Paste->setEnabled(copied && (code == cmd::kUserUpdate ||
                                           ((code == cmd::kKeyIssue || code == cmd::kUserNew) &&
                                            GetAreaSetState(gUserRow) == 0)));
    FillFixedGroups();
    m_extMissing = {};
    if (m_ui->Ed_KavUserName->isEnabled()) {
        m_ui->Ed_KavUserName->setFocus();
    } else if (!m_ui->RBtn_AllDeSelect->isEnabled() && m_ui->Ed_PassS1->isEnabled()) {
        m_ui->Ed_PassS1->setFocus();
    }
    UpdateExecEnabled();
    if (code == cmd::kKeyIssue) {
        CheckExtFilesOnShow();
    }
}

void TFormProperty::FillFixedGroups()
{
    const int code = CommandCode;
    if (!gFixedGroupSet || (code != cmd::kUserNew && code != cmd::kUserUpdate && code != cmd::kUserCopy &&
                            code != cmd::kKeyIssue)) {
        return;
    }
    m_ui->Ed_LogonGroup->hide();
    m_ui->Comb_LogonGroup->show();
    const QStringList names = FixedGroupNames(AnsiBufToStr(kCodePageAnsi, gSettings.stored.fixedGroupNames));
    if (names.isEmpty()) {
        return;
    }
    QStringList items{QString()};
    items << names;
    m_ui->Comb_LogonGroup->clear();
    m_ui->Comb_LogonGroup->addItems(items);
    // Latin case does not matter: a stored "sales" selects "Sales", never the empty item.
    m_ui->Comb_LogonGroup->setCurrentIndex(std::max(0, FixedGroupIndex(items, m_ui->Ed_LogonGroup->text())));
}

void TFormProperty::CheckExtFilesOnShow()
{
    if (gExcludeExtList.isEmpty()) {
        return;
    }
    for (int n = 0; n < 3; ++n) {
        if (findChild<KavEdit*>(QStringLiteral("Ed_Ext%1File").arg(n + 1))->text().isEmpty()) {
            continue;
        }
        const AreaFileCheck check = CheckAreaDataFile(m_paths[size_t(n + 1)], gExcludeExtList);
        m_extMissing[size_t(n)] = check.missing;
        m_extExcluded[size_t(n)] = check.excluded;
        if (!check.message.isEmpty()) {
            ShowMessageBox(kPropertyFormTitle, check.message, MsgIcon::Error);
            return;
        }
        if (check.excluded) {
            UpdateExtAreaControls(n);
        }
    }
    QString text = QStringLiteral("指定されたファイルのチェックが失敗しました。\r\n");
    bool missing = false;
    for (int n = 0; n < 3; ++n) {
        if (m_extMissing[size_t(n)]) {
            text += QStringLiteral("\r\n拡張エリア%1").arg(n + 1);
            missing = true;
        }
    }
    if (missing) {
        QThread::msleep(100);
        ShowMessageBox(kPropertyFormTitle, text, MsgIcon::Error);
    }
}

QString TFormProperty::ChosenPath(const QString& field) const
{
    const QStringList fields{"Ed_UAreaFile", "Ed_Ext1File", "Ed_Ext2File", "Ed_Ext3File"};
    const qsizetype index = fields.indexOf(field);
    return index < 0 ? QString() : m_paths[size_t(index)];
}

void TFormProperty::SetFileEdit(const QString& path, KavEdit* edit)
{
    const QStringList fields{"Ed_UAreaFile", "Ed_Ext1File", "Ed_Ext2File", "Ed_Ext3File"};
    const qsizetype index = fields.indexOf(edit->objectName());
    if (index >= 0) {
        m_paths[size_t(index)] = path;
    }
    edit->setText(path.isEmpty() ? QString() : FileNameOfPath(path));
}

bool TFormProperty::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<KavEdit*>(watched);
    if (edit != nullptr && edit->Tag() == kEditTagCharCount) {
        if (event->type() == QEvent::FocusIn && !edit->text().isEmpty()) {
            edit->setText(ChosenPath(edit->objectName()));
            edit->selectAll();
        } else if (event->type() == QEvent::FocusOut) {
            // A path typed or shown in full goes back as the chosen path.
            const QString text = edit->text();
            const QString chosen = ChosenPath(edit->objectName());
            SetFileEdit(text == FileNameOfPath(chosen) ? chosen : text, edit);
        }
    }
    return KavDialog::eventFilter(watched, event);
}

void TFormProperty::ChooseFile(int area)
{
    const bool user = area == 0;
    auto* edit = findChild<KavEdit*>(user ? QStringLiteral("Ed_UAreaFile") : QStringLiteral("Ed_Ext%1File").arg(area));
    const QString folder = gDataFolder + (user ? QStringLiteral("/UserArea Files") : QStringLiteral("/Ext%1 Files").arg(area));
    FileRequest request;
    request.kind = FileRequest::Open;
    request.caption = user ? QStringLiteral("ユーザーエリアファイルを開く") : QStringLiteral("拡張エリアファイルを開く");
    request.filter = user ? QStringLiteral("Kavユーザーエリアファイル(*.dat)") : QStringLiteral("Kav 拡張エリアファイル(*.dat)");
    const QString chosen = m_paths[size_t(area)];
    if (!edit->text().isEmpty() && !chosen.isEmpty()) {
        const QFileInfo info(chosen);
        request.directory = info.absoluteDir().exists() ? info.absolutePath() : folder;
        request.fileName = info.fileName();
    } else {
        request.directory = folder;
    }
    const QString path = Ui().ChooseFile(request);
    if (!path.isEmpty()) {
        SetFileEdit(path, edit);
    }
}

void TFormProperty::StdAreaNameSelected(int n)
{
    auto* combo = findChild<QComboBox*>(QStringLiteral("Comb_StdArea%1").arg(n + 1));
    if (combo->count() <= 1 || combo->currentIndex() <= 0) {
        return;
    }
    std::array<QString, 4> onCard;
    for (int i = 0; i < 4; ++i) {
        const QString taskText = TaskCombo(i)->currentText();
        if ((Issued(i) && taskText != kItemDelete) || (!Issued(i) && taskText == kItemIssue)) {
            onCard[size_t(i)] = findChild<QComboBox*>(QStringLiteral("Comb_StdArea%1").arg(i + 1))->currentText();
        }
    }
    int other = 0;
    if (!CheckStdAreaNameClash(n + 1, other, combo->currentText(), onCard)) {
        ShowMessageBox(kPropertyFormTitle, QStringLiteral("既に他のエリアで同じ名称が設定されています。"), MsgIcon::Error);
        if (combo->isEnabled()) {
            combo->setCurrentIndex(0);
            combo->setFocus();
        }
    }
}

void TFormProperty::DateChanged(int picker)
{
    if (m_settingUp || m_coupling || CommandCode != cmd::kUserNew || m_couplingStopped) {
        return;
    }
    if (m_leadingPicker < 0) {
        m_leadingPicker = picker;
    }
    if (picker != m_leadingPicker) {
        m_couplingStopped = true;
        return;
    }
    QDateEdit* pickers[] = {m_ui->DTPicker_Std1, m_ui->DTPicker_Std2, m_ui->DTPicker_Std3, m_ui->DTPicker_Std4,
                            m_ui->DTPicker_Logon};
    m_coupling = true;
    for (int i = 0; i < 5; ++i) {
        if (i != picker) {
            pickers[i]->setDate(pickers[picker]->date());
        }
    }
    m_coupling = false;
}

void TFormProperty::UpdateExecEnabled()
{
    m_ui->Btn_Exec->setEnabled(!m_ui->Ed_KavUserName->text().trimmed().isEmpty() && CommandCode != cmd::kUserShow);
}

void TFormProperty::FingerprintClicked()
{
    const int code = CommandCode;
    const bool blue = m_ui->Chk_FingerPrint->isChecked() &&
                      (code == cmd::kUserNew || code == cmd::kUserUpdate || code == cmd::kUserCopy ||
                       code == cmd::kKeyIssue || code == cmd::kKeyRead || code == cmd::kWriteToKey);
    QPalette palette = m_ui->Pan_FPA->palette();
    palette.setColor(QPalette::Window, blue ? QColor(0xCC, 0xEE, 0xFF) : this->palette().color(QPalette::Window));
    m_ui->Pan_FPA->setPalette(palette);
}

void TFormProperty::Btn_GroupFuncClick()
{
    if (m_groupFunc == nullptr) {
        m_groupFunc = new TFormGroupFunc(this);
    }
    const QString old = m_ui->Ed_LogonGroupFunc->text();
    m_groupFunc->SetGroupFunc(old.left(13));
    const int result = m_groupFunc->exec();
    SetMessageOwner(this);
    if (result != QDialog::Rejected) {
        m_ui->Ed_LogonGroupFunc->setText(MergeGroupFunc(old, m_groupFunc->GetGroupFunc()).left(13));
    }
}

void TFormProperty::WindowsPassEdited(const QString& shown)
{
    // The field shows bullets for the characters typed before; the new ones
    // are where the text changed.
    const QString& old = m_shownWinPass;
    qsizetype prefix = 0;
    while (prefix < old.size() && prefix < shown.size() && old[prefix] == shown[prefix]) {
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < old.size() - prefix && suffix < shown.size() - prefix &&
           old[old.size() - 1 - suffix] == shown[shown.size() - 1 - suffix]) {
        ++suffix;
    }
    m_hiddenWinPass = m_hiddenWinPass.left(prefix) + shown.mid(prefix, shown.size() - prefix - suffix) +
                      m_hiddenWinPass.right(suffix);
    m_shownWinPass = shown;
    m_maskTimer->start();
}

void TFormProperty::MaskWindowsPass()
{
    m_maskTimer->stop();
    const QString masked(m_hiddenWinPass.size(), kBullet[0]);
    if (m_ui->Ed_WindowsPass->text() != masked) {
        const int caret = m_ui->Ed_WindowsPass->cursorPosition();
        m_ui->Ed_WindowsPass->setText(masked);
        m_ui->Ed_WindowsPass->setCursorPosition(caret);
    }
    m_shownWinPass = masked;
}

void TFormProperty::ClearAreaControls()
{
    for (int n = 1; n <= 4; ++n) {
        findChild<QComboBox*>(QStringLiteral("Comb_StdArea%1").arg(n))->setCurrentIndex(0);
        findChild<KavEdit*>(QStringLiteral("Ed_StdOpId%1").arg(n))->clear();
        findChild<QCheckBox*>(QStringLiteral("Chk_PersonalKey_Std%1").arg(n))->setChecked(true);
        for (int k = 0; k < 9; ++k) {
            findChild<QCheckBox*>(QStringLiteral("Chk_ShareKey0%1_Std%2").arg(k).arg(n))->setChecked(false);
        }
    }
    for (QDateEdit* picker : {m_ui->DTPicker_Std1, m_ui->DTPicker_Std2, m_ui->DTPicker_Std3, m_ui->DTPicker_Std4,
                              m_ui->DTPicker_Logon}) {
        picker->setDate(kFarDate);
    }
    for (KavEdit* edit : {m_ui->Ed_LogonUserName, m_ui->Ed_LogonAlias, m_ui->Ed_LogonDomain, m_ui->Ed_LogonGroup,
                          m_ui->Ed_LogonGroupFunc, m_ui->Ed_LogonExtCode, m_ui->Ed_LogonFull, m_ui->Ed_LogonComment,
                          m_ui->Ed_WindowsPass}) {
        edit->clear();
    }
    if (m_ui->Comb_LogonGroup->count() > 0) {
        m_ui->Comb_LogonGroup->setCurrentIndex(0);
    }
    for (QCheckBox* box : {m_ui->Chk_LogonLock, m_ui->Chk_LogonLogoff, m_ui->Chk_LogonRemovable,
                           m_ui->Chk_WinPWNotUpdate, m_ui->Chk_Ext1NotUpdate, m_ui->Chk_Ext2NotUpdate,
                           m_ui->Chk_Ext3NotUpdate}) {
        box->setChecked(false);
    }
    m_ui->Comb_PWForce->setCurrentIndex(PwForceIndexFromSettings(gSettings.stored));
    m_hiddenWinPass.clear();
    m_shownWinPass.clear();
    (gSettings.stored.winPassAuto == 1 ? m_ui->RBtn_WinPassAuto : m_ui->RBtn_WinPassByHand)->setChecked(true);
    for (KavEdit* edit : {m_ui->Ed_UAreaFile, m_ui->Ed_Ext1File, m_ui->Ed_Ext2File, m_ui->Ed_Ext3File}) {
        SetFileEdit(QString(), edit);
    }
}

void TFormProperty::Btn_CopyClick()
{
    const auto busy = BusyCursor();
    TKavUserRecords& buffer = CopyBuffer();
    LoadCurrentUserRecords(buffer);
    // Areas deleted from the card are not copied.
    for (int area = 0; area < kAreaCount; ++area) {
        if (gUserRow.areas[area].status == 6) {
            SetAreaRowId(buffer, area, 0);
            buffer.user.areas[area] = TKavAreaSlot{};
        }
    }
    ShowMessageBox(kPropertyFormTitle, QStringLiteral("データをコピーしました。"), MsgIcon::Information);
}

void TFormProperty::Btn_PasteClick()
{
    const auto busy = BusyCursor();
    bool selected = false;
    for (int area = 0; area < kAreaCount; ++area) {
        selected = selected || TaskCombo(area)->currentIndex() > 0;
    }
    if (selected && ShowMessageBox(kPropertyFormTitle,
                                   QStringLiteral("入力済みのデータにコピーしたデータを上書きしようとしています。\r\n"
                                                  "上書きすると元の入力内容は削除されます。実行しますか？"),
                                   MsgIcon::Question, MsgOk | MsgCancel) != MsgOk) {
        return;
    }
    m_paste = true;
    ClearAreaControls();
    TKavUserRecords kept;
    LoadCurrentUserRecords(kept);
    TKavUserRecords pasted = CopyBuffer();
    std::memcpy(pasted.user.kav_username, kept.user.kav_username, sizeof pasted.user.kav_username);
    std::memcpy(pasted.user.serialno, kept.user.serialno, sizeof pasted.user.serialno);
    if (kept.user.kav_username[0] == '\0' && !m_ui->Ed_KavUserName->text().isEmpty()) {
        SetAnsiField(pasted.user.kav_username, m_ui->Ed_KavUserName->text());
    }
    for (TKavAreaSlot& slot : pasted.user.areas) {
        slot.status = 0;
    }
    StoreCurrentUserRecords(pasted);
    m_settingUp = true;
    SetupPropertyMode();
    m_settingUp = false;
    if (CommandCode == cmd::kKeyIssue && kept.user.user_data.cardKind != 2) {
        m_ui->Chk_FingerPrint->setChecked(false);
        m_ui->Chk_FingerPrint->setEnabled(false);
    }
    for (int area = 0; area < kAreaCount; ++area) {
        const bool hasData = pasted.user.areas[area].auto_ != 0;
        TaskCombo(area)->setCurrentIndex(hasData ? 1 : 0);
        TaskSelected(area);
    }
    StoreCurrentUserRecords(kept);
    m_paste = false;
    ShowMessageBox(kPropertyFormTitle, QStringLiteral("データをペーストしました。"), MsgIcon::Information);
}

}  // namespace kav
