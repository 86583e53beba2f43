// A card run that fails half-way through an area, through the menu items:
// the area is left as it was before the run, and the run again completes
// without spending a password try; a register that missed what the card got
// is not retried by a button that cannot work.
#include "core/current_user/kav_current_user.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"
#include "tests/app/main_window/card_run_fixture.h"
#include "tests/app/gui_support.h"
#include "tests/support/failing_storage.h"
#include "tests/support/qstring_print.h"

#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <map>

namespace kav::test {
namespace {

// The user's areas: std1, the logon area, the user area and ext1.
const std::array<bool, kAreaCount> kEveryKind{true, false, false, false, true, true, true, false, false};

std::string AllSaid(const RunSeen& seen)
{
    return seen.texts.join(QStringLiteral(" | ")).toStdString();
}

class CardRetryTest : public CardRunTest {
protected:
    // A user registered with an area of every kind, and a new card of its own in the reader.
    void PrepareEveryKind(const QString& name)
    {
        m_card = NewCard();
        const QString account = world.Path() + "/account.dat";
        QByteArray logon(1280, 'u');
        logon.replace(0, 22, QByteArray("KAV Application Logon", 22));
        ASSERT_TRUE(WriteAll(account, logon));
        const QString ext = world.Path() + "/ext1.dat";
        QByteArray extFile(1329, 'e');
        extFile.replace(0, 16, QByteArray("Gate").leftJustified(16, ' '));
        extFile[272] = '0';
        ASSERT_TRUE(WriteAll(ext, extFile));

        // Registered as a new user (201) with its four areas, in the database only.
        ClearCurrentUserRecords();
        CommandCode = cmd::kUserNew;
        gUserIssueStatus = issue_state::kNone;
        gAreaTaskCodes.fill(kTaskNothing);
        for (int area = 0; area < kAreaCount; ++area) {
            if (kEveryKind[std::size_t(area)]) {
                gAreaTaskCodes[std::size_t(area)] = cmd::kUserNew;
            }
        }
        QString message;
        ASSERT_TRUE(SetUserRowForOp(name, QString(), message)) << message.toStdString();
        for (int area = 0; area < kAreaCount; ++area) {
            TKavAreaSlot& slot = gUserRow.areas[area];
            GetAreaUpdateStatus(gAreaTaskCodes[size_t(area)], slot.update, slot.status, slot.auto_);
        }
        int32_t nameId = 0;
        QString subcode;
        int index = 0;
        FindAreaName(QStringLiteral("Office"), nameId, subcode, index);
        ASSERT_TRUE(SetStdAreaRow(cmd::kUserNew, true, 1, nameId, QStringLiteral("Office"), subcode,
                                  QStringLiteral("OP1"), QStringLiteral("20991231"), QStringLiteral("100000000"),
                                  false, message))
            << message.toStdString();
        QString expiry = QStringLiteral("20991231");
        ASSERT_TRUE(SetLogonAreaRow(cmd::kUserNew, true, QStringLiteral("taro"), QString(), QStringLiteral("winpass"),
                                    QString(), QString(), QString(), QString(), expiry, QString(), 0, message))
            << message.toStdString();
        ASSERT_TRUE(SetUserAreaRow(cmd::kUserNew, true, account, message)) << message.toStdString();
        QString extName;
        ASSERT_TRUE(SetExtAreaRow(cmd::kUserNew, true, 1, ext, extName, message)) << message.toStdString();
        ASSERT_EQ(WriteCurrentUser(message), 0) << message.toStdString();
        ClearCurrentUserRecords();
        CommandCode = 0;
        gAreaTaskCodes.fill(kTaskNothing);
    }

    // Clears the card's journal, then arms the failures (a later call of a
    // procedure before an earlier one of the same procedure).
    std::function<void()> Failing(std::vector<std::pair<const char*, int>> calls, const char* status = "6581")
    {
        return [calls, status] {
            ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK);
            for (const auto& [procedure, n] : calls) {
                ASSERT_EQ(KavSimInject(procedure, n, status), KAV_SIM_OK);
            }
        };
    }

    // No password check since the journal was cleared was answered with a
    // try spent or a lock.
    void ExpectNoTrySpent()
    {
        ASSERT_EQ(KavSimFlushJournal(), KAV_SIM_OK);
        const QStringList lines = QString::fromUtf8(ReadAll(world.DeviceDir() + "/journal.log")).split('\n');
        const QStringList refused = lines.filter(QRegularExpression("-> (63C.|6983)"));
        EXPECT_TRUE(refused.isEmpty()) << refused.join('\n').toStdString();
    }

    void ExpectCompleted(const RunSeen& seen, const QString& user)
    {
        EXPECT_TRUE(seen.completed) << AllSaid(seen);
        EXPECT_EQ(Card().issued, kEveryKind);
        EXPECT_EQ(Register(user).onCard, kEveryKind);
        for (int area = 0; area < kAreaCount; ++area) {
            if (kEveryKind[std::size_t(area)]) {
                EXPECT_TRUE(CardTakes(area, true, kMenuIssuer)) << area;
            }
        }
    }
};

struct Fault {
    const char* what;
    int area;
    std::vector<std::pair<const char*, int>> calls;  // the issue's failing call
    std::vector<std::pair<const char*, int>> blanking;  // and then the first call that would put it back
};

// In each kind of area the first call after the run's issuer password went
// onto it (the logon area takes its passwords and data in one call).
const Fault kFaults[] = {
    {"std1 owner password", 0, {{"KavIcChangePassword", 2}}, {{"KavIcCheckPassword", 2}}},
    {"logon area write", kAreaLogon, {{"KavIcWnxWriteUserInformationEx5", 1}}, {}},
    {"user area owner check", kAreaUArea, {{"KavIcYrtCheckPassword", 2}}, {{"KavIcYrtCheckPassword", 3}}},
    {"ext1 owner check", kAreaExt1, {{"KavIcZbeCheckPassword", 2}}, {{"KavIcZbeCheckPassword", 3}}},
};

TEST_F(CardRetryTest, AnAreaThatFailedHalfWayIsIssuedByTheNextRun)
{
    int number = 0;
    for (const Fault& f : kFaults) {
        SCOPED_TRACE(f.what);
        const QString user = QStringLiteral("half%1").arg(++number);
        PrepareEveryKind(user);
        ASSERT_FALSE(HasFatalFailure());
        const RunSeen seen = Run(CardCommand::FirstIssue, user, Failing(f.calls));
        EXPECT_TRUE(seen.closingIsFailure) << AllSaid(seen);
        // The area holds nothing of the run: not issued, the factory issuer password.
        EXPECT_FALSE(Card().issued[std::size_t(f.area)]);
        EXPECT_TRUE(CardTakes(f.area, true, "QX-PR-MT"));
        EXPECT_FALSE(seen.texts.join(' ').contains(QStringLiteral("もう一度発行してください"))) << AllSaid(seen);

        ExpectCompleted(Run(CardCommand::FirstIssue, user), user);
        ExpectNoTrySpent();
    }
}

TEST_F(CardRetryTest, AnAreaThatCouldNotBePutBackIsNamedAndTheNextRunFinishesIt)
{
    int number = 0;
    for (const Fault& f : kFaults) {
        if (f.blanking.empty()) {
            continue;
        }
        SCOPED_TRACE(f.what);
        const QString user = QStringLiteral("stuck%1").arg(++number);
        PrepareEveryKind(user);
        ASSERT_FALSE(HasFatalFailure());
        std::vector<std::pair<const char*, int>> calls = f.blanking;
        calls.insert(calls.end(), f.calls.begin(), f.calls.end());
        const RunSeen seen = Run(CardCommand::FirstIssue, user, Failing(calls));
        EXPECT_TRUE(seen.closingIsFailure) << AllSaid(seen);
        ASSERT_FALSE(seen.texts.isEmpty());
        const QString closing = seen.texts.last();
        EXPECT_TRUE(closing.contains(QStringLiteral("書き込み前の状態に戻せなかったエリア : ") +
                                     (f.area == 0 ? QStringLiteral("標準エリア1")
                                      : f.area == kAreaUArea ? QStringLiteral("ユーザーエリア")
                                                             : QStringLiteral("拡張エリア1"))))
            << AllSaid(seen);
        EXPECT_TRUE(closing.contains(QStringLiteral("もう一度発行してください"))) << AllSaid(seen);
        EXPECT_TRUE(closing.contains(m_card)) << AllSaid(seen);

        // What the message says: issue again, with the card in the reader.
        ExpectCompleted(Run(CardCommand::FirstIssue, user), user);
        ExpectNoTrySpent();
    }
}


TEST_F(CardRetryTest, ACardTheRegisterMissedIsRecordedByTheNextExecuteWithoutTheCard)
{
    // The first issue writes every area to the card, then the register's
    // write fails (a full disk). 実行 again, once the disk has room, records
    // what the card got; it does not run the card again, which could only
    // fail at the first area, already issued.
    const QString user = QStringLiteral("unrecorded");
    PrepareEveryKind(user);
    ASSERT_FALSE(HasFatalFailure());
    Select(user);
    FailingStorage storage;
    QStringList first;
    QStringList second;
    bool execAfterFailure = false;
    bool inputAfterFailure = true;
    bool closed = false;
    ui.service.Clear();
    WhenModalOf("kav::TFormProperty", [&](QWidget* dialog) {
        for (const char* edit : {"Ed_PassS1", "Ed_PassS2"}) {
            dialog->findChild<QLineEdit*>(edit)->setText(QString::fromLatin1(kMenuIssuer));
        }
        for (const char* edit : {"Ed_PassH1", "Ed_PassH2"}) {
            dialog->findChild<QLineEdit*>(edit)->setText(QString::fromLatin1(kMenuOwner));
        }
        auto* exec = dialog->findChild<QPushButton*>("Btn_Exec");
        storage.FailAt(1, SQLITE_FULL);
        exec->click();
        storage.Disarm();
        first = ui.service.MessageTexts();
        ui.service.Clear();
        execAfterFailure = exec->isEnabled();
        inputAfterFailure = dialog->findChild<QWidget*>("Pan_StdArea")->isEnabled();
        ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK);
        if (execAfterFailure) {
            // Still no room: said again, and 実行 still records.
            storage.FailAt(1, SQLITE_FULL);
            exec->click();
            storage.Disarm();
            second = ui.service.MessageTexts();
            ui.service.Clear();
            exec->click();
        }
        closed = !dialog->isVisible();
        if (!closed) {
            static_cast<QDialog*>(dialog)->reject();
        }
    });
    Item("MK_Issue")->trigger();
    QApplication::processEvents();

    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.last().contains(QStringLiteral("発行データベースに記録されていません"))) << first.join('|').toStdString();
    EXPECT_TRUE(first.last().contains(QStringLiteral("[実行]をもう一度押してください"))) << first.join('|').toStdString();
    EXPECT_EQ(second.size(), 1);
    EXPECT_EQ(second.value(0), first.last());
    EXPECT_EQ(Card().issued, kEveryKind);
    // The card's data can no longer be changed in the dialog: only recorded.
    EXPECT_TRUE(execAfterFailure);
    EXPECT_FALSE(inputAfterFailure);
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{QStringLiteral("認証キーの発行処理が完了しました。")});
    EXPECT_TRUE(closed);
    // No call of the card (the QDV still enciphers for the register and the list).
    const QStringList cardCalls = Journal().filter(QRegularExpression("^KavIc"));
    EXPECT_TRUE(cardCalls.isEmpty()) << cardCalls.join(' ').toStdString();
    const RegisterView reg = Register(user);
    EXPECT_EQ(reg.onCard, kEveryKind);
    EXPECT_EQ(reg.serial, m_card);
    EXPECT_EQ(reg.issuerPassword, QString::fromLatin1(kMenuIssuer));
    // And the register now goes with the card: the next update runs.
    const RunSeen update = Run(CardCommand::Update, user);
    EXPECT_TRUE(update.completed) << AllSaid(update);
    ExpectNoTrySpent();
}

TEST_F(CardRetryTest, AfterAFailedIssueTheDialogShowsTheRegistersStatesAndClosedFields)
{
    // std1 and the logon area reach the card, the user area's issuer check
    // fails: the dialog left open says what the register now records, and
    // its fields, closed for good, look closed.
    const QString user = QStringLiteral("shown");
    PrepareEveryKind(user);
    ASSERT_FALSE(HasFatalFailure());
    Select(user);
    std::map<QString, QString> before;
    std::map<QString, QString> after;
    const char* const labels[] = {"Lab_Std1Status", "Lab_LogonStatus", "Lab_UAreaStatus", "Lab_Ext1Status"};
    const char* const fields[] = {"Ed_StdOpId1", "Ed_LogonUserName", "Ed_UAreaFile", "Ed_Ext1File", "Ed_PassS1"};
    std::vector<QString> whiteFields;
    bool dialogOpen = false;
    WhenModalOf("kav::TFormProperty", [&](QWidget* dialog) {
        for (const char* label : labels) {
            before[label] = dialog->findChild<QLabel*>(label)->text();
        }
        for (const char* edit : {"Ed_PassS1", "Ed_PassS2"}) {
            dialog->findChild<QLineEdit*>(edit)->setText(QString::fromLatin1(kMenuIssuer));
        }
        for (const char* edit : {"Ed_PassH1", "Ed_PassH2"}) {
            dialog->findChild<QLineEdit*>(edit)->setText(QString::fromLatin1(kMenuOwner));
        }
        ASSERT_EQ(KavSimInject("KavIcYrtCheckPassword", 1, "6581"), KAV_SIM_OK);
        dialog->findChild<QPushButton*>("Btn_Exec")->click();
        QApplication::processEvents();
        dialogOpen = dialog->isVisible();
        for (const char* label : labels) {
            after[label] = dialog->findChild<QLabel*>(label)->text();
        }
        // What the screen shows of each field (on whatever page it is): its
        // middle, drawn as laid out.
        for (const char* name : fields) {
            auto* field = dialog->findChild<QWidget*>(name);
            EXPECT_FALSE(field->isEnabled()) << name;
            const QImage shot = field->grab().toImage();
            const QPoint middle = QPoint(field->width() / 2, field->height() / 2) * shot.devicePixelRatio();
            if (shot.pixelColor(middle) == QColor(Qt::white)) {
                whiteFields.push_back(QString::fromLatin1(name));
            }
        }
        static_cast<QDialog*>(dialog)->reject();
    });
    Item("MK_Issue")->trigger();
    QApplication::processEvents();

    EXPECT_TRUE(dialogOpen);
    for (const char* label : labels) {
        EXPECT_EQ(before[label], QStringLiteral("(未発行)")) << label;
    }
    const RegisterView reg = Register(user);
    EXPECT_EQ(reg.onCard[0], true);
    EXPECT_EQ(after["Lab_Std1Status"], QStringLiteral("(発行済み)"));
    EXPECT_EQ(after["Lab_LogonStatus"], QStringLiteral("(発行済み)"));
    EXPECT_EQ(after["Lab_UAreaStatus"], QStringLiteral("(未発行)"));
    EXPECT_EQ(after["Lab_Ext1Status"], QStringLiteral("(未発行)"));
    EXPECT_TRUE(whiteFields.empty()) << QStringList(whiteFields.begin(), whiteFields.end()).join(' ').toStdString();
}

}  // namespace
}  // namespace kav::test
