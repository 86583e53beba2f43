#include "tests/app/main_window/card_run_fixture.h"

#include "app/ui/kav_edit.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_area_names.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_row_fill.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"
#include "devices/sim/sim_area.h"
#include "devices/sim/sim_card.h"
#include "tests/app/desk_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <map>

namespace kav::test {

namespace {

// Acts on the next modal dialog of the class while it lives; a run that
// never shows the dialog leaves nothing behind for the next one.
class WhenShown {
public:
    WhenShown(const char* className, std::function<void(QWidget*)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this, className] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal != nullptr && modal->inherits(className) && modal->isVisible()) {
                m_timer.stop();
                m_act(modal);
            }
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
    std::function<void(QWidget*)> m_act;
};

void Click(QWidget* dialog, const char* button)
{
    dialog->findChild<QPushButton*>(button)->click();
}

void Type(QWidget* dialog, const char* edit, const QString& text)
{
    if (auto* field = dialog->findChild<QLineEdit*>(edit); field->isEnabled()) {
        field->setText(text);
    }
}

// A dialog the run left open (its input disabled after a failure) is closed.
void CloseIfOpen(QWidget* dialog)
{
    if (dialog->isVisible()) {
        static_cast<QDialog*>(dialog)->reject();
    }
}

const QString& SuccessText(CardCommand command)
{
    static const std::map<CardCommand, QString> texts{
        {CardCommand::FirstIssue, QStringLiteral("認証キーの発行処理が完了しました。")},
        {CardCommand::Update, QStringLiteral("認証キーの発行処理が完了しました。")},
        {CardCommand::Delete, QStringLiteral("認証キーの発行処理が完了しました。")},
        {CardCommand::Continuous, QStringLiteral("認証キーに発行しました。")},
        {CardCommand::IssuerPassword, QStringLiteral("パスワードを変更しました。")},
        {CardCommand::OwnerPassword, QStringLiteral("パスワードを変更しました。")},
        {CardCommand::SpareCard, QStringLiteral("シリアル番号の登録のみ行いました。")},
        {CardCommand::ReadBack, QStringLiteral("認証キーから読み込んだデータを登録しました。")},
        {CardCommand::WriteToCard, QStringLiteral("認証キーに書き出し発行を行いました。")},
        {CardCommand::Invalidate, QStringLiteral("リモート更新ファイルを作成しました。")},
    };
    return texts.at(command);
}

}  // namespace

const char* CommandName(CardCommand command)
{
    switch (command) {
        case CardCommand::FirstIssue:
            return "first issue";
        case CardCommand::Update:
            return "update";
        case CardCommand::Delete:
            return "deletion";
        case CardCommand::Continuous:
            return "continuous issue";
        case CardCommand::IssuerPassword:
            return "issuer password";
        case CardCommand::OwnerPassword:
            return "owner password";
        case CardCommand::SpareCard:
            return "spare card";
        case CardCommand::ReadBack:
            return "read back";
        case CardCommand::WriteToCard:
            return "write to card";
        case CardCommand::Invalidate:
            return "invalidation";
    }
    return "?";
}

// Notes each result list as it is shown (after how many of the UI service's
// events, and whether an area failed) and closes it.
class CardRunTest::ResultWatcher {
public:
    explicit ResultWatcher(const RecordingUiService& ui) : m_ui(ui)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->inherits("kav::TFormResult") || !modal->isVisible()) {
                return;
            }
            QApplication::processEvents();  // the rows are filled as it shows
            const auto* list = modal->findChild<QTableWidget*>("ListView_CarvoResult");
            lastFailed = false;
            for (int row = 0; row < list->rowCount(); ++row) {
                lastFailed = lastFailed || list->item(row, 1)->text() == QStringLiteral("失敗");
            }
            lastAt = int(m_ui.Events().size());
            ++shown;
            Click(modal, "Btn_Close");
        });
        m_timer.start();
    }
    void Reset()
    {
        shown = 0;
        lastAt = -1;
        lastFailed = false;
    }

    int shown = 0;
    int lastAt = -1;
    bool lastFailed = false;

private:
    const RecordingUiService& m_ui;
    QTimer m_timer;
};

CardRunTest::CardRunTest() = default;

CardRunTest::~CardRunTest() = default;

void CardRunTest::SetUp()
{
    StartOnNewDatabase();
    if (HasFatalFailure()) {
        return;
    }
    m_results = std::make_unique<ResultWatcher>(ui.service);
}

void CardRunTest::TearDown()
{
    m_results.reset();
    CardMenuTest::TearDown();
}

namespace {

const char* const kStdNames[kStdAreaCount] = {"Office", "Sales", "Legal", "Plant"};
const char* const kExtNames[kExtAreaCount] = {"ExtOne", "ExtTwo", "ExtThree"};

}  // namespace

void CardRunTest::UseEveryAreaKind()
{
    QString message;
    for (int n = 1; n < kStdAreaCount; ++n) {  // "Office" is there
        TKavAreaNameRow row;
        std::strcpy(row.areaname, kStdNames[n]);
        ASSERT_EQ(UpdateAreaNameTable(row, 1, message), 0) << message.toStdString();
    }
    ASSERT_TRUE(LoadAreaNameList(message)) << message.toStdString();
    QByteArray account("KAV Application Logon\0", 22);
    account.append(QByteArray(256 - 22, 'h')).append(QByteArray(1024, 'A'));
    ASSERT_TRUE(QDir().mkpath(world.File("areas")));
    m_userAreaFile = world.File("areas/account.dat");
    ASSERT_TRUE(WriteAll(m_userAreaFile, account));
    for (int n = 0; n < kExtAreaCount; ++n) {
        m_extFiles << world.File(QStringLiteral("areas/ext%1.dat").arg(n + 1));
        ASSERT_TRUE(
            WriteAll(m_extFiles.back(), QByteArray(kExtNames[n]).leftJustified(16, ' ') + QByteArray(1329 - 16, 'd')));
    }
    m_everyArea = true;
}

std::array<bool, kAreaCount> CardRunTest::UsersAreas() const
{
    std::array<bool, kAreaCount> areas{};
    areas.fill(m_everyArea);
    areas[0] = areas[kAreaLogon] = true;
    return areas;
}

QString CardRunTest::AreaLabel(int area) const
{
    if (area < kStdAreaCount) {
        return QString::fromLatin1(kStdNames[area]);
    }
    if (area == kAreaLogon) {
        return QStringLiteral("ログオンエリア");
    }
    if (area == kAreaUArea) {
        return QStringLiteral("ユーザーエリア");
    }
    return QString::fromLatin1(kExtNames[area - kAreaExt1]);
}

void CardRunTest::RegisterUser(const QString& name)
{
    if (!m_everyArea) {
        RegisterOfficeUser(name);
        return;
    }
    ClearCurrentUserRecords();
    CommandCode = cmd::kUserNew;
    gUserIssueStatus = issue_state::kNone;
    gAreaTaskCodes.fill(cmd::kUserNew);
    QString message;
    ASSERT_TRUE(SetUserRowForOp(name, QString(), message)) << message.toStdString();
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        GetAreaUpdateStatus(gAreaTaskCodes[size_t(area)], slot.update, slot.status, slot.auto_);
    }
    for (int n = 0; n < kStdAreaCount; ++n) {
        int32_t id = 0;
        QString subcode;
        int index = 0;
        FindAreaName(QString::fromLatin1(kStdNames[n]), id, subcode, index);
        ASSERT_TRUE(SetStdAreaRow(cmd::kUserNew, true, n + 1, id, QString::fromLatin1(kStdNames[n]), subcode,
                                  QStringLiteral("OP%1").arg(n + 1), QStringLiteral("20991231"),
                                  QStringLiteral("100000000"), true, message))
            << message.toStdString();
    }
    QString expiry = QStringLiteral("20991231");
    ASSERT_TRUE(SetLogonAreaRow(cmd::kUserNew, true, QStringLiteral("taro"), QString(), QStringLiteral("winpass"),
                                QString(), QString(), QString(), QString(), expiry, QString(), 0, message))
        << message.toStdString();
    ASSERT_TRUE(SetUserAreaRow(cmd::kUserNew, true, m_userAreaFile, message)) << message.toStdString();
    for (int n = 0; n < kExtAreaCount; ++n) {
        QString areaName;
        ASSERT_TRUE(SetExtAreaRow(cmd::kUserNew, true, n + 1, m_extFiles[n], areaName, message))
            << message.toStdString();
    }
    ASSERT_EQ(WriteCurrentUser(message), 0) << message.toStdString();
    ClearCurrentUserRecords();
    CommandCode = 0;
}

void CardRunTest::Prepare(CardCommand command, const QString& name)
{
    m_card = NewCard();
    switch (command) {
        case CardCommand::SpareCard:
            AddUser(name);
            break;
        case CardCommand::FirstIssue:
        case CardCommand::Continuous:
            RegisterUser(name);
            break;
        default:
            RegisterUser(name);
            IssueThroughMenu(name);
            break;
    }
}

RunSeen CardRunTest::Run(CardCommand command, const QString& name, const std::function<void()>& armed)
{
    ui.service.Clear();
    int againFrom = -1;
    const auto execute = [this, &againFrom](QWidget* dialog) {
        if (m_beforeExecute) {
            m_beforeExecute(dialog);
        }
        Click(dialog, "Btn_Exec");
        if (m_pressAgainWhen && dialog->isVisible() && m_pressAgainWhen(ui.service.MessageTexts())) {
            againFrom = int(ui.service.MessageTexts().size());
            EXPECT_EQ(KavSimClearJournal(), KAV_SIM_OK);
            Click(dialog, "Btn_Exec");
        }
    };
    m_results->Reset();
    const RegisterView before = Register(name);
    const QString issuer = before.issuerPassword.isEmpty() ? QString::fromLatin1(kMenuIssuer) : before.issuerPassword;
    const QString owner = QString::fromLatin1(kOwnerPasswords[1]);
    const auto choose = [&](const char* item) {
        if (armed) {
            armed();
        }
        Item(item)->trigger();
    };
    switch (command) {
        case CardCommand::FirstIssue:
        case CardCommand::Update:
        case CardCommand::Delete: {
            Select(name);
            const QString task = command == CardCommand::Update   ? QStringLiteral("更新")
                                 : command == CardCommand::Delete ? QStringLiteral("削除")
                                                                  : QString();
            WhenShown property("kav::TFormProperty", [&](QWidget* dialog) {
                for (QComboBox* combo : dialog->findChildren<QComboBox*>(QRegularExpression("^Comb_Task"))) {
                    if (const int index = task.isEmpty() ? -1 : combo->findText(task); index >= 0) {
                        combo->setCurrentIndex(index);
                        emit combo->activated(index);
                    }
                }
                Type(dialog, "Ed_PassS1", issuer);
                Type(dialog, "Ed_PassS2", issuer);
                Type(dialog, "Ed_PassH1", QString::fromLatin1(kMenuOwner));
                Type(dialog, "Ed_PassH2", QString::fromLatin1(kMenuOwner));
                if (command == CardCommand::Delete) {
                    // "発行済みのエリアをすべて削除しますか？", asked before any card call.
                    ui.service.PushAnswer(MsgOk);
                }
                execute(dialog);
                CloseIfOpen(dialog);
            });
            choose("MK_Issue");
            break;
        }
        case CardCommand::Continuous: {
            WhenShown list("kav::TFormContinue", [&](QWidget* dialog) {
                // Only this user: others of the register are no part of the run.
                dialog->findChild<QLineEdit*>("Ed_KavUserName")->setText(name);
                Click(dialog, "Btn_Find");
                Type(dialog, "Ed_SPass1", issuer);
                Type(dialog, "Ed_SPass2", issuer);
                Type(dialog, "Ed_HPass1", QString::fromLatin1(kMenuOwner));
                Type(dialog, "Ed_HPass2", QString::fromLatin1(kMenuOwner));
                Click(dialog, "Btn_Issue");
                CloseIfOpen(dialog);
            });
            choose("C1");
            break;
        }
        case CardCommand::IssuerPassword:
        case CardCommand::OwnerPassword: {
            Select(name);
            const qsizetype at = kIssuerPasswords.indexOf(issuer.toLatin1());
            const QString newIssuer = QString::fromLatin1(kIssuerPasswords[(at + 1) % kIssuerPasswords.size()]);
            WhenShown change("kav::TFormUpdatePass", [&](QWidget* dialog) {
                Type(dialog, "Ed_SPass", issuer);
                Type(dialog, "Ed_NewSPass1", newIssuer);
                Type(dialog, "Ed_NewSPass2", newIssuer);
                Type(dialog, "Ed_NewHPass1", owner);
                Type(dialog, "Ed_NewHPass2", owner);
                execute(dialog);
                CloseIfOpen(dialog);
            });
            choose(command == CardCommand::IssuerPassword ? "MK_PassChange_S" : "MK_PassChange_H");
            break;
        }
        case CardCommand::WriteToCard:
        case CardCommand::Invalidate: {
            const bool invalidate = command == CardCommand::Invalidate;
            if (invalidate) {
                Item("MR_RemoteOn")->trigger();
            }
            Select(name);
            WhenShown property("kav::TFormProperty", [&](QWidget* dialog) {
                if (invalidate) {
                    for (QComboBox* combo : dialog->findChildren<QComboBox*>(QRegularExpression("^Comb_Task"))) {
                        if (const int index = combo->findText(QStringLiteral("無効化")); index >= 0) {
                            combo->setCurrentIndex(index);
                            emit combo->activated(index);
                        }
                    }
                    // "発行済みのエリアをすべて削除しますか？", then the folder of the file.
                    ui.service.PushAnswer(MsgOk);
                    ui.service.PushAnswer(MsgNo);
                }
                Type(dialog, "Ed_PassS1", issuer);
                Type(dialog, "Ed_PassS2", issuer);
                Type(dialog, "Ed_PassH1", QString::fromLatin1(kMenuOwner));
                Type(dialog, "Ed_PassH2", QString::fromLatin1(kMenuOwner));
                execute(dialog);
                CloseIfOpen(dialog);
            });
            WhenShown remote("kav::TFormRemote", [](QWidget* dialog) {
                Click(dialog, "Btn_OK");
                CloseIfOpen(dialog);
            });
            if (!invalidate) {
                ui.service.PushAnswer(MsgYes);  // "書き出し発行画面を表示しますか？"
            }
            choose(invalidate ? "MK_Invalid" : "MK_WriteToKey");
            if (invalidate) {
                Item("MR_RemoteOn")->trigger();
            }
            break;
        }
        case CardCommand::SpareCard:
            Select(name);
            choose("MK_SpareCard");
            break;
        case CardCommand::ReadBack: {
            // The questions (replace the registered user, the generated
            // Windows password) take their default answers.
            WhenShown property("kav::TFormProperty", [&execute](QWidget* dialog) {
                execute(dialog);
                CloseIfOpen(dialog);
            });
            WhenShown read("kav::TFormKeyRead", [&](QWidget* dialog) {
                Type(dialog, "Ed_SPass", issuer);
                Type(dialog, "Ed_NewHPass1", QString::fromLatin1(kMenuOwner));
                Type(dialog, "Ed_NewHPass2", QString::fromLatin1(kMenuOwner));
                Click(dialog, "Btn_Exec");
                CloseIfOpen(dialog);
            });
            choose("MK_Read");
            break;
        }
    }
    QApplication::processEvents();

    RunSeen seen;
    seen.texts = ui.service.MessageTexts();
    const auto completes = [&command](const QString& text) { return text.startsWith(SuccessText(command)); };
    if (againFrom >= 0) {
        seen.pressedAgain = true;
        seen.againTexts = seen.texts.mid(againFrom);
        seen.texts = seen.texts.mid(0, againFrom);
        seen.againCompleted = std::any_of(seen.againTexts.begin(), seen.againTexts.end(), completes);
    }
    seen.completed = std::any_of(seen.texts.begin(), seen.texts.end(), completes);
    const auto& events = ui.service.Events();
    int lastMessage = -1;
    for (int i = 0; i < int(events.size()); ++i) {
        if (events[std::size_t(i)].kind == RecordingUiService::Event::Message) {
            lastMessage = i;
        }
    }
    if (m_results->shown > 0 && lastMessage < m_results->lastAt) {
        seen.closingIsFailure = m_results->lastFailed;
    } else if (lastMessage >= 0) {
        seen.closingIsFailure = events[std::size_t(lastMessage)].message.icon == MsgIcon::Error;
    }
    return seen;
}

RegisterView CardRunTest::Register(const QString& name)
{
    if (m_checkValues.empty()) {  // the QDV's check value of each test password
        for (const QByteArray& password : kIssuerPasswords) {
            QString hex;
            EXPECT_TRUE(QdvCipherHex(QString::fromLatin1(password), hex));
            m_checkValues[password] = hex;
        }
    }
    RegisterView view;
    const uint16_t state = gUserIssueStatus;
    gUserIssueStatus = issue_state::kAny;  // the user's newest rows
    ClearCurrentUserRecords();
    view.read = ReadCurrentUser(name, view.message) == kDbOk;
    for (int area = 0; area < kAreaCount; ++area) {
        const TKavAreaSlot& slot = gUserRow.areas[area];
        view.onCard[std::size_t(area)] = slot.auto_ != 0 && (slot.status == 4 || slot.status == 5);
    }
    view.serial = AnsiBufToStr(kCodePageAnsi, gUserRow.serialno).trimmed();
    view.keyStatus = gUserRow.key_status;
    const QString check = QString::fromLatin1(gUserRow.user_data.issuerPwCheck, 16);
    for (const auto& [password, hex] : m_checkValues) {
        if (hex == check) {
            view.issuerPassword = QString::fromLatin1(password);
        }
    }
    ClearCurrentUserRecords();
    gUserIssueStatus = state;
    return view;
}

CardView CardRunTest::Card() const
{
    CardView view;
    kavsim::Card card;
    view.read = kavsim::LoadCard(m_card.toStdString(), card);
    for (int n = 0; n < 4; ++n) {
        view.issued[std::size_t(n)] = kavsim::StdIssued(card, n);
    }
    view.issued[kAreaLogon] = kavsim::LogonIssued(card);
    view.issued[kAreaUArea] = kavsim::UserIssued(card);
    for (int n = 0; n < 3; ++n) {
        view.issued[std::size_t(kAreaExt1 + n)] = kavsim::ExtIssued(card, n);
    }
    return view;
}

bool CardRunTest::CardTakes(int area, bool issuer, const QByteArray& password) const
{
    kavsim::Card card;
    if (!kavsim::LoadCard(m_card.toStdString(), card)) {
        return false;
    }
    kavsim::AreaAuth auth = area < 4             ? card.std[std::size_t(area)].auth
                            : area == kAreaLogon ? card.logon.auth
                            : area == kAreaUArea ? card.user.auth
                                                 : card.ext[std::size_t(area - kAreaExt1)].auth;
    return kavsim::CheckPassword(card, auth, issuer ? kavsim::kIssuer : kavsim::kOwner,
                                 kavsim::PasswordArg(password.constData())) == 0;
}

}  // namespace kav::test
