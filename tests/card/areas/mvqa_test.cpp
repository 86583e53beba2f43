// The fingerprint-sensor card format on the simulated card: the records the
// routines write, the issuer password of the fingerprint part, the resets.
#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/areas/kav_mvqa.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "devices/kav_sim_control.h"
#include "tests/card/card_sim_fixture.h"

#include <cstring>

namespace kav::test {
namespace {

// The routines under test share globals such as gCardKind, gUserRow, gDfInf1 and CommandCode, so a
// test sets the ones it depends on first. Tests start with SensorCard, except the normal-card
// test, which stays on the card that CardSimTest provides.
class MvqaTest : public CardSimTest {
protected:
    // Swaps the simulated card for a sensor card and reads its record before the kind is checked.
    // An ASSERT that fails here leaves only this helper, and the calling test runs on.
    void SensorCard()
    {
        CloseKey();
        char serial[17] = {};
        ASSERT_EQ(KavSimNewCard(nullptr, 1, 0, serial), KAV_SIM_OK);
        QString message;
        ASSERT_EQ(ReadMvqDfInf1(message), 0) << message.toStdString();
        ASSERT_EQ(gCardKind, 2);
        // Three different digits show which one lands where: minor 2 and release 3 become the two
        // halves of 0x23, and major 1 the low half of 0x21.
        gDBVersion.major = 1;
        gDBVersion.minor = 2;
        gDBVersion.release = 3;
        ClearJournal();
    }
    // The record as it is on the card now.
    TKavDfInf1 CardRecord()
    {
        // Reads the card again, so that the caller compares what was stored and not what a write
        // routine left in gDfInf1.
        QString message;
        EXPECT_EQ(ReadMvqDfInf1(message), 0);
        return gDfInf1;
    }
    QString m_message;
};

TEST_F(MvqaTest, FirstWriteMarksWhetherTheUserUsesFingerprints)
{
    const ScopedClock clock(QDateTime(QDate(2031, 7, 9), QTime(10, 0)));
    for (int16_t use : {0, 1}) {
        SensorCard();
        gUserRow.user_data.fingerprint = use;
        ASSERT_EQ(MvqFirstWrite(kIssuer, m_message), 0) << m_message.toStdString();
        const TKavDfInf1 record = CardRecord();
        EXPECT_EQ(record.cardKind, 'B');
        EXPECT_EQ(record.written, 1);
        EXPECT_EQ(record.fingerprint, use == 1 ? 0x00 : 0x90);
        // The date is packed with two decimal digits to a byte: 2031-07-09 gives 0x31, 0x07, 0x09.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record.issueDate), 3).toHex(), "310709");
        EXPECT_EQ(record.versionMajor, 0x21);
        EXPECT_EQ(record.versionMinorRelease, 0x23);
    }
    // December separates the packed form from a plain number: month 12 must give 0x12, not 0x0C,
    // and the year 2009 keeps its leading zero.
    unsigned char bytes[3];
    MvqDateBytes(QDate(2009, 12, 1), bytes);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(bytes), 3).toHex(), "091201");
}

TEST_F(MvqaTest, NormalCardGetsItsRecordButNoFingerprintPart)
{
    // The first write refuses a card without a sensor, so its record has to come from
    // MvqWriteFormatInfo.
    EXPECT_EQ(MvqFirstWrite(kIssuer, m_message), 1);
    EXPECT_TRUE(m_message.contains("f010001", Qt::CaseInsensitive)) << m_message.toStdString();
    ASSERT_EQ(MvqWriteFormatInfo(m_message), 0);
    const TKavDfInf1 record = CardRecord();
    EXPECT_EQ(record.cardKind, 'N');
    EXPECT_EQ(record.written, 1);
    EXPECT_EQ(record.fingerprint, 0);
    EXPECT_EQ(gCardKind, 1);
}

TEST_F(MvqaTest, PasswordOfTheFingerprintPartChangesOnlyUnderTheIssuerChange)
{
    SensorCard();
    ASSERT_EQ(MvqFirstWrite(kIssuer, m_message), 0);
    ClearJournal();
    // Under 305 only the record is written. The password call is missing from the journal, even
    // though two passwords are passed.
    CommandCode = 305;
    ASSERT_EQ(MvqWritePasswordAndDfInf1(kIssuer, kIssuer, m_message), 0) << m_message.toStdString();
    EXPECT_EQ(JournalProcedures(), QStringList({"KavIcWriteDfInf1MVQ"}));

    CommandCode = 304;
    ASSERT_EQ(MvqWritePasswordAndDfInf1(kIssuer, "issuer-pass-02", m_message), 0) << m_message.toStdString();
    // The old password no longer opens the fingerprint part; the new one does.
    CommandCode = 305;
    EXPECT_EQ(MvqWritePasswordAndDfInf1(kIssuer, kIssuer, m_message), 1);
    EXPECT_TRUE(m_message.contains("f030002", Qt::CaseInsensitive));
    EXPECT_EQ(MvqWritePasswordAndDfInf1("issuer-pass-02", "issuer-pass-02", m_message), 0);
    CommandCode = 0;
}

TEST_F(MvqaTest, ResetToTheNormalFormatClearsTheRecord)
{
    SensorCard();
    gUserRow.user_data.fingerprint = 1;
    ASSERT_EQ(MvqFirstWrite(kIssuer, m_message), 0);
    ASSERT_EQ(MvqWriteFormatInfo2(m_message), 0);
    const TKavDfInf1 record = CardRecord();
    // All bytes but the kind must be zero again, so a leftover issue date or written mark from the
    // first write fails the comparison.
    TKavDfInf1 expected{};
    expected.cardKind = 'N';
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
    EXPECT_EQ(gUserRow.user_data.fingerprint, 0);
}

TEST_F(MvqaTest, InitializeStopsAtTheFirstFailingStep)
{
    SensorCard();
    gUserRow.user_data.fingerprint = 1;
    ASSERT_EQ(MvqFirstWrite(kIssuer, m_message), 0);
    ClearJournal();
    // A refused password must end the run before anything is deleted. The journal therefore stops
    // at the verification and the user's fingerprint setting stays 1.
    EXPECT_EQ(MvqInitialize("wrong-pass-000", m_message), 1);
    EXPECT_TRUE(m_message.contains("f050001", Qt::CaseInsensitive)) << m_message.toStdString();
    EXPECT_EQ(JournalProcedures(), QStringList({"KavIcVerifyMVQ"}));
    EXPECT_EQ(gUserRow.user_data.fingerprint, 1);

    ClearJournal();
    ASSERT_EQ(MvqInitialize(kIssuer, m_message), 0) << m_message.toStdString();
    EXPECT_EQ(JournalProcedures(),
              QStringList({"KavIcVerifyMVQ", "KavIcDeleteFPMVQ", "KavIcDeleteMVQ", "KavIcUnlockIEFMVQ"}));
    EXPECT_EQ(gUserRow.user_data.fingerprint, 0);
    // The fingerprint part takes a first write again with any password.
    EXPECT_EQ(MvqFirstWrite("issuer-pass-03", m_message), 0);
}

}  // namespace
}  // namespace kav::test
