// A card run that fails half-way through an area, through the menu items:
// the area is left as it was before the run, and the run again completes
// without spending a password try; a register that missed what the card got
// is not retried by a button that cannot work.
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_row_fill.h"
#include "devices/kav_sim_control.h"
#include "tests/app/desk_fixture.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/card_run_fixture.h"
#include "tests/support/failing_storage.h"
#include "tests/support/qstring_print.h"

#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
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
        StartNewUser(name, QString(), kEveryKind, false, QString());
        ASSERT_FALSE(HasFatalFailure());
        QString message;
        ASSERT_TRUE(SetUserAreaRow(cmd::kUserNew, true, account, message)) << message.toStdString();
        QString extName;
        ASSERT_TRUE(SetExtAreaRow(cmd::kUserNew, true, 1, ext, extName, message)) << message.toStdString();
        WriteNewUser();
        ASSERT_FALSE(HasFatalFailure());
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

    // Every area of the user takes the issuer password and the new owner password.
    void ExpectEveryAreaTakes(const QByteArray& issuer) const
    {
        for (int area = 0; area < kAreaCount; ++area) {
            if (kEveryKind[std::size_t(area)]) {
                EXPECT_TRUE(CardTakes(area, true, issuer)) << area;
                EXPECT_TRUE(CardTakes(area, false, kOwnerPasswords[1])) << area;
            }
        }
    }

    static void CloseIfShown(QWidget* dialog)
    {
        if (dialog->isVisible()) {
            static_cast<QDialog*>(dialog)->reject();
        }
    }

    static void SetTexts(QWidget* dialog, std::initializer_list<const char*> edits, const QByteArray& text)
    {
        for (const char* edit : edits) {
            dialog->findChild<QLineEdit*>(edit)->setText(QString::fromLatin1(text));
        }
    }

    // What a dialog said when its button was pressed three times: the card
    // run, whose register write fails (a full disk); again with the disk
    // still full; then with room (its messages stay in the UI service). The
    // dialog is left as the last press left it.
    struct Presses {
        QStringList first;
        QStringList second;
        bool buttonAfterFailure = false;
        bool inputAfterFailure = false;  // the panel named, when one is
        bool closed = false;             // after the third press
    };
    Presses PressUntilRecorded(QWidget* dialog, const char* button, const char* input, FailingStorage& storage)
    {
        Presses presses;
        auto* press = dialog->findChild<QPushButton*>(button);
        storage.FailAt(1, SQLITE_FULL);
        press->click();
        storage.Disarm();
        presses.first = ui.service.MessageTexts();
        ui.service.Clear();
        presses.buttonAfterFailure = press->isEnabled();
        presses.inputAfterFailure = input != nullptr && dialog->findChild<QWidget*>(input)->isEnabled();
        EXPECT_EQ(KavSimClearJournal(), KAV_SIM_OK);
        storage.FailAt(1, SQLITE_FULL);
        press->click();
        storage.Disarm();
        presses.second = ui.service.MessageTexts();
        ui.service.Clear();
        press->click();
        presses.closed = !dialog->isVisible();
        return presses;
    }

    // The first failure named the areas the register missed and said to
    // press the button again; pressing it with the disk still full said the
    // same; with room it recorded them with the command's own success text,
    // and no press after the card run called the card (the QDV still
    // enciphers for the register and the list).
    void ExpectRecordedWithoutTheCard(const Presses& presses, const QString& button, const QString& success)
    {
        ASSERT_FALSE(presses.first.isEmpty());
        const QString said = presses.first.last();
        EXPECT_TRUE(said.contains(QStringLiteral("発行データベースに記録されていません"))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("[%1]をもう一度押してください").arg(button))) << said.toStdString();
        EXPECT_EQ(presses.second, QStringList{said});
        EXPECT_TRUE(presses.buttonAfterFailure);
        EXPECT_FALSE(presses.inputAfterFailure);
        // The closing message of the recorded run (the same as had the
        // register taken it at once).
        const QStringList closing = ui.service.MessageTexts();
        EXPECT_EQ(closing.size(), 1) << closing.join('|').toStdString();
        EXPECT_TRUE(closing.value(0).startsWith(success)) << closing.join('|').toStdString();
        const QStringList cardCalls = Journal().filter(QRegularExpression("^KavIc"));
        EXPECT_TRUE(cardCalls.isEmpty()) << cardCalls.join(' ').toStdString();
    }

    // The register goes with the card: the next update runs, and no try was
    // spent since the journal was cleared.
    void ExpectTheNextUpdateRuns(const QString& user)
    {
        const RunSeen update = Run(CardCommand::Update, user);
        EXPECT_TRUE(update.completed) << AllSaid(update);
        ExpectNoTrySpent();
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
    Presses presses;
    ui.service.Clear();
    WhenModalOf("kav::TFormProperty", [&](QWidget* dialog) {
        SetTexts(dialog, {"Ed_PassS1", "Ed_PassS2"}, kMenuIssuer);
        SetTexts(dialog, {"Ed_PassH1", "Ed_PassH2"}, kMenuOwner);
        presses = PressUntilRecorded(dialog, "Btn_Exec", "Pan_StdArea", storage);
        CloseIfShown(dialog);
    });
    Item("MK_Issue")->trigger();
    QApplication::processEvents();

    // The card's data can no longer be changed in the dialog: only recorded.
    ExpectRecordedWithoutTheCard(presses, QStringLiteral("実行"), QStringLiteral("認証キーの発行処理が完了しました。"));
    EXPECT_TRUE(presses.closed);
    EXPECT_EQ(Card().issued, kEveryKind);
    const RegisterView reg = Register(user);
    EXPECT_EQ(reg.onCard, kEveryKind);
    EXPECT_EQ(reg.serial, m_card);
    EXPECT_EQ(reg.issuerPassword, QString::fromLatin1(kMenuIssuer));
    ExpectTheNextUpdateRuns(user);
}

TEST_F(CardRetryTest, APasswordChangeTheRegisterMissedIsRecordedByTheNextExecuteWithoutTheCard)
{
    // The card's areas take the new passwords, then the register's write
    // fails (a full disk). 実行 again, as the message says, records them; it
    // does not run the card again, which would check the old issuer password
    // against the new one and spend a try.
    int number = 0;
    for (const CardCommand command : {CardCommand::IssuerPassword, CardCommand::OwnerPassword}) {
        SCOPED_TRACE(CommandName(command));
        const QString user = QStringLiteral("changed%1").arg(++number);
        PrepareEveryKind(user);
        ASSERT_FALSE(HasFatalFailure());
        ExpectCompleted(Run(CardCommand::FirstIssue, user), user);
        const bool issuer = command == CardCommand::IssuerPassword;
        const QByteArray newIssuer = issuer ? kIssuerPasswords[1] : QByteArray(kMenuIssuer);
        Select(user);
        FailingStorage storage;
        Presses presses;
        ui.service.Clear();
        WhenModalOf("kav::TFormUpdatePass", [&](QWidget* dialog) {
            SetTexts(dialog, {"Ed_SPass"}, kMenuIssuer);
            if (issuer) {
                SetTexts(dialog, {"Ed_NewSPass1", "Ed_NewSPass2"}, newIssuer);
            }
            SetTexts(dialog, {"Ed_NewHPass1", "Ed_NewHPass2"}, kOwnerPasswords[1]);
            presses = PressUntilRecorded(dialog, "Btn_Exec", "Pan_Input", storage);
            CloseIfShown(dialog);
        });
        Item(issuer ? "MK_PassChange_S" : "MK_PassChange_H")->trigger();
        QApplication::processEvents();

        ExpectRecordedWithoutTheCard(presses, QStringLiteral("実行"), QStringLiteral("パスワードを変更しました。"));
        ExpectNoTrySpent();
        const RegisterView reg = Register(user);
        EXPECT_EQ(reg.onCard, kEveryKind);
        EXPECT_EQ(reg.issuerPassword, QString::fromLatin1(newIssuer));
        ExpectEveryAreaTakes(newIssuer);
        ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK);
        ExpectTheNextUpdateRuns(user);
    }
}

TEST_F(CardRetryTest, AnIssuerPasswordChangeThatStopsPutsTheChangedAreasBack)
{
    // The change stops at ext1, after std1, the logon area and the user area
    // took the new issuer password. They get the old one back while the card
    // is in the reader, except the user area, whose putting back fails too
    // (its issuer password change, the fourth user-area password change of
    // the run). The message names it with what to do; doing it (the change
    // again, from the register's password) puts it back first, and no try is
    // spent on a password the program set.
    const QString user = QStringLiteral("putback");
    PrepareEveryKind(user);
    ASSERT_FALSE(HasFatalFailure());
    ExpectCompleted(Run(CardCommand::FirstIssue, user), user);
    const QByteArray oldIssuer(kMenuIssuer);
    const QByteArray newIssuer = kIssuerPasswords[1];

    const RunSeen stopped = Run(CardCommand::IssuerPassword, user,
                                Failing({{"KavIcZbeCheckPassword", 1}, {"KavIcYrtChangePassword", 4}}));
    EXPECT_FALSE(stopped.completed);
    ExpectNoTrySpent();
    const QString closing = stopped.texts.value(stopped.texts.size() - 1);
    EXPECT_TRUE(closing.contains(QStringLiteral("発行者パスワードを元に戻せなかったエリア : ユーザーエリア\r\n")))
        << closing.toStdString();
    EXPECT_TRUE(closing.contains(QStringLiteral("もう一度パスワードを変更してください"))) << closing.toStdString();
    EXPECT_TRUE(closing.contains(QStringLiteral("シリアル番号 : ") + m_card)) << closing.toStdString();
    EXPECT_EQ(Register(user).issuerPassword, QString::fromLatin1(oldIssuer));
    for (const int area : {0, int(kAreaLogon), int(kAreaExt1)}) {
        EXPECT_TRUE(CardTakes(area, true, oldIssuer)) << area;
    }
    EXPECT_TRUE(CardTakes(kAreaUArea, true, newIssuer));

    const RunSeen again = Run(CardCommand::IssuerPassword, user, Failing({}));
    EXPECT_TRUE(again.completed) << AllSaid(again);
    ExpectNoTrySpent();
    const RegisterView reg = Register(user);
    EXPECT_EQ(reg.issuerPassword, QString::fromLatin1(newIssuer));
    EXPECT_EQ(reg.onCard, kEveryKind);
    ExpectEveryAreaTakes(newIssuer);
    ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK);
    ExpectTheNextUpdateRuns(user);
}

TEST_F(CardRetryTest, AContinuousIssueTheRegisterMissedIsRecordedByTheNextStartWithoutTheCard)
{
    // The continuous issue writes the areas to the card (all, or up to one
    // that fails), then the register's write fails. 発行開始 again records
    // what the card got without asking for the card, and closes as the run
    // would have; issuing it again could only fail.
    auto stopped = kEveryKind;
    stopped[kAreaExt1] = false;
    const struct {
        const char* what;
        std::vector<std::pair<const char*, int>> calls;
        std::array<bool, kAreaCount> onCard;
        QString closing;
    } cases[] = {
        {"every area", {}, kEveryKind, QStringLiteral("認証キーに発行しました。")},
        {"stopped at ext1",
         {{"KavIcZbeCheckPassword", 2}},
         stopped,
         QStringLiteral("認証キーの処理が途中で終了しました。")},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString user = QStringLiteral("continued%1").arg(++number);
        PrepareEveryKind(user);
        ASSERT_FALSE(HasFatalFailure());
        FailingStorage storage;
        Presses presses;
        QString serialShown;
        ui.service.Clear();
        WhenModalOf("kav::TFormContinue", [&](QWidget* dialog) {
            dialog->findChild<QLineEdit*>("Ed_KavUserName")->setText(user);
            dialog->findChild<QPushButton*>("Btn_Find")->click();
            SetTexts(dialog, {"Ed_SPass1", "Ed_SPass2"}, kMenuIssuer);
            SetTexts(dialog, {"Ed_HPass1", "Ed_HPass2"}, kMenuOwner);
            Failing(c.calls)();
            // The list stays open for the other users: no input to close.
            presses = PressUntilRecorded(dialog, "Btn_Issue", nullptr, storage);
            const QAbstractItemModel* list = dialog->findChild<QTableView*>("ListView_Continue")->model();
            for (int row = 0; row < list->rowCount(); ++row) {
                for (int column = 0; column < list->columnCount(); ++column) {
                    if (list->index(row, column).data().toString() == m_card) {
                        serialShown = m_card;
                    }
                }
            }
            CloseIfShown(dialog);
        });
        Item("C1")->trigger();
        QApplication::processEvents();

        ExpectRecordedWithoutTheCard(presses, QStringLiteral("発行開始"), c.closing);
        EXPECT_EQ(serialShown, m_card);
        const RegisterView reg = Register(user);
        EXPECT_EQ(reg.onCard, c.onCard);
        EXPECT_EQ(reg.serial, m_card);
        EXPECT_EQ(Card().issued, c.onCard);
        ExpectTheNextUpdateRuns(user);
    }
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
