// The card's own issue record after a continuous issue, read back and as the
// card status dialog shows it, for a normal and a fingerprint-sensor card.
#include "card/records/kav_card_fields.h"
#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/records/kav_record_builders.h"
#include "card/ui/key_forms/show_dfinf1_form.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/ui/kav_ui.h"
#include "devices/kav_sim_control.h"
#include "tests/card/card_db_fixture.h"
#include "tests/support/gui_app.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace kav::test {
namespace {

using CardFormatTest = CardDbTest;

// Each round issues a fresh card to a new user, reads the record back into gDfInf1 and then
// compares the dialog's labels, so a wrong label can be told from a wrong record.
TEST_F(CardFormatTest, ContinuousIssueLeavesTheCardsRecordAndTheStatusDialogShowsIt)
{
    GuiApp();
    // Fixed before any issue, because the date ends up on the card: 2030-06-01 is stored as the
    // bytes 30 06 01 in hexadecimal digits and shown as 30/06/01.
    const ScopedClock clock(QDateTime(QDate(2030, 6, 1), QTime(9, 0)));
    struct Case {
        const char* user;
        bool sensor;
        const char* firstWrite;  // the card call that wrote the record
        uint8_t kind;
        uint8_t fingerprint;
        const char* cardType;
        const char* fingerprintUse;
    };
    const Case cases[] = {
        {"alice", false, "KavIcWriteFormatInfo", 'N', 0, "通常カード", "-"},
        {"bob", true, "KavIcCreateMVQ", 'B', 0x90, "指紋センサー搭載カード", "使用しない"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // Ends the session on the previous card before the simulator gets the next one.
        CloseKey();
        char serial[17] = {};
        ASSERT_EQ(KavSimNewCard(nullptr, c.sensor ? 1 : 0, 0, serial), KAV_SIM_OK);
        RegisterUser(QString::fromLatin1(c.user));
        // Without this, the second round would still find the calls of the first user's issue in
        // the journal.
        ClearJournal();
        IssueUser(QString::fromLatin1(c.user));
        const QStringList calls = JournalProcedures();
        EXPECT_TRUE(calls.contains(QString::fromLatin1(c.firstWrite))) << calls.join(' ').toStdString();

        // The record as the card holds it now.
        ASSERT_EQ(ReadMvqDfInf1(m_message), 0) << m_message.toStdString();
        EXPECT_EQ(gDfInf1.cardKind, c.kind);
        EXPECT_EQ(gDfInf1.fingerprint, c.fingerprint);
        // An exact comparison: besides the two issued areas it demands that no other bit is set,
        // which agrees with the labels for standard area 2 and the user area further down.
        EXPECT_EQ(gDfInf1.issuedBits, (1u << AreaStd1) | (1u << AreaLogon));
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(gDfInf1.issueDate), 3), QByteArray("\x30\x06\x01", 3));

        // What the administrator sees in the status dialog.
        ScopedRecordingUi ui;
        // Has to run while the card can still be read; the form is then built and shown with the
        // session closed.
        ASSERT_TRUE(ReadCardStatus(m_message)) << m_message.toStdString();
        CloseKey();
        TFormShowDFINF1 form;
        form.show();
        // Lets Qt finish the layout, since the label widths measured below are not final before
        // that.
        QApplication::processEvents();
        const auto text = [&form](const char* name) {
            const auto* label = form.findChild<QLabel*>(name);
            EXPECT_TRUE(label != nullptr && label->isVisible()) << name;
            // The whole text fits the label as laid out.
            EXPECT_GE(label->width(), label->sizeHint().width()) << name;
            return label->text();
        };
        EXPECT_EQ(text("Lab_CardType"), c.cardType);
        EXPECT_EQ(text("Lab_SerialNo"), QString::fromLatin1(serial));
        EXPECT_EQ(text("Lab_LastUpdate"), "30/06/01");
        EXPECT_EQ(text("Lab_FingerPrintUse"), c.fingerprintUse);
        EXPECT_EQ(text("Lab_IssueStatus"), "発行済み");
        EXPECT_EQ(text("Lab_StatusStd1"), "発行済み");
        EXPECT_EQ(text("Lab_StatusLogon"), "発行済み");
        EXPECT_EQ(text("Lab_StatusStd2"), "未発行");
        EXPECT_EQ(text("Lab_StatusUArea"), "未発行");
        // Read directly and not through text(), which would also require the label to be visible.
        EXPECT_TRUE(form.findChild<QLabel*>("Lab_DifferentIssue")->text().isEmpty());
        EXPECT_TRUE(form.findChild<QPushButton*>("Btn_Reload")->isEnabled());
        EXPECT_TRUE(ui.service.MessageTexts().isEmpty());
    }
}

}  // namespace
}  // namespace kav::test
