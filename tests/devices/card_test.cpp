// The simulated reader and card: session, standard areas, passwords with
// their try counters, fingerprint part, and the test controls.
#include "tests/devices/device_fixture.h"

#include "devices/sim/sim_card.h"
#include "devices/sim/sim_store.h"

#include <QString>
#include <cstring>
#include <vector>

namespace kav::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads the stored state through the simulator's own store functions and not through a Kav call,
// so a test can see try counters that the card interface only hints at. LoadReader must come
// first, because its card field tells LoadCard which card to load. The checks are EXPECT because a
// fatal gtest assertion cannot be used in a function that returns a value.
kavsim::Card LoadReaderCard()
{
    kavsim::Reader reader;
    kavsim::Card card;
    EXPECT_TRUE(kavsim::LoadReader(reader));
    EXPECT_TRUE(kavsim::LoadCard(reader.card, card));
    return card;
}

class CardTest : public DeviceTest {};

// Walks through the session states in order: 0x9920 for opening an empty reader, 0x1010 for a call
// without a session, 0x1020 for opening twice. The failed open must leave no session behind, which
// the serial number call then proves.
TEST_F(CardTest, SessionOpensOnlyWithACardAndOnlyOnce)
{
    Status st;
    ASSERT_EQ(KavSimRemoveCard(), KAV_SIM_OK);
    EXPECT_EQ(KavIcOpen(0, st), 0x9920);
    // The status text carries the same four hexadecimal digits as the return value, so 0x9920
    // comes with "9920".
    EXPECT_EQ(st.str(), "9920");
    uint8_t serial[8];
    EXPECT_EQ(KavIcGetSerialNo(serial, st), 0x1010) << "no session";

    ASSERT_EQ(KavSimInsertCard(kSerial), KAV_SIM_OK);
    Open();
    EXPECT_EQ(KavIcOpen(0, st), 0x1020);
    ASSERT_EQ(KavIcGetSerialNo(serial, st), 0);
    // The eight bytes come in the order of the printed digits: 0x01, 0x23 up to 0xEF give
    // "0123456789ABCDEF".
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(serial), 8).toHex().toUpper(), QByteArray(kSerial));
    EXPECT_EQ(KavIcClose(st), 0);
    EXPECT_EQ(KavIcClose(st), 0x1010);
}

TEST_F(CardTest, WrongPasswordsCountDownAndLock)
{
    Open();
    Status st;
    // The last digit of 63Cx is the count before the wrong try, not after it. A full counter of 5
    // answers 63C5 and is stored as 4; the fifth wrong try takes it from 1 to 0 and answers 6983
    // instead of 63C1.
    const char* expected[] = {"63C5", "63C4", "63C3", "63C2", "6983"};
    for (const char* status : expected) {
        EXPECT_NE(KavIcCheckPassword(2, 1, "WRONG-PW", st), 0);
        EXPECT_EQ(st.str(), status);
    }
    // Locked for good: even the right password is refused.
    EXPECT_EQ(KavIcCheckPassword(2, 1, kIssuer, st), 0x6983);
    // The other kinds and areas are untouched.
    EXPECT_EQ(KavIcCheckPassword(2, 0, kOwner, st), 0);
    EXPECT_EQ(KavIcCheckPassword(1, 1, kIssuer, st), 0);
    // A right password restores the counter.
    EXPECT_EQ(KavIcCheckPassword(1, 1, "WRONG-PW", st), 0x63C5);
    EXPECT_EQ(KavIcCheckPassword(1, 1, kIssuer, st), 0);
    // Without the right password in between, this second mistake would answer 63C4. 63C5 shows
    // that the counter was back at 5.
    EXPECT_EQ(KavIcCheckPassword(1, 1, "WRONG-PW", st), 0x63C5);

    const kavsim::Card card = LoadReaderCard();
    // Area 2 had five wrong tries and ends at 0. Area 1 was restored after its first mistake, so
    // only the last one counts and 4 are left.
    EXPECT_EQ(card.std[2].auth.issuerTries, 0);
    EXPECT_EQ(card.std[1].auth.issuerTries, 4);
}

// Takes one area through its whole life: refused writes, first issue, naming, reading back, and a
// last look at the stored card. The steps build on each other, since IssueStandard replaces the
// passwords that the earlier checks use.
TEST_F(CardTest, StandardAreaIssueAndReadBack)
{
    Open();
    Status st;
    char names[5][17];
    ASSERT_EQ(KavIcGetAreaName(names[0], names[1], names[2], names[3], names[4], st), 0);
    // An area without a name reads as 16 blanks, not as an empty string. The 17th byte of each
    // buffer is for the terminator.
    EXPECT_EQ(std::string(names[1]), std::string(16, ' '));

    // Writes need a passed issuer check.
    const uint8_t key[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(KavIcChangeKey(0, key, st), 0x6982);
    ASSERT_EQ(KavIcCheckPassword(1, 0, kOwner, st), 0);
    // The second argument of the password check is the kind: 0 is the owner, 1 the issuer. Only
    // kind 1 opens the way to changing keys and passwords.
    EXPECT_EQ(KavIcChangeKey(0, key, st), 0x6982) << "an owner check is not enough";
    EXPECT_EQ(KavIcChangePassword(1, "NEWISSUER", st), 0x6982);

    // This does its own issuer check with kIssuer, so the area must still have its factory
    // password here. Afterwards only the new passwords work.
    IssueStandard(1, "AREA-ONE", "ISSUER-PW1", "OWNER-PW1");
    // Names are written without a password check; slot 4 is taken whole.
    char slot4[17];
    // Starting from the name just read keeps the other bytes blank and the terminator in place.
    // Only bytes 4 to 7 change, and they come back below as qdvNo "1234" for area 1.
    std::memcpy(slot4, names[4], 17);
    std::memcpy(slot4 + 4, "1234", 4);
    ASSERT_EQ(KavIcSetAreaName(4, slot4, st), 0);
    ASSERT_EQ(KavIcGetAreaName(names[0], names[1], names[2], names[3], names[4], st), 0);
    EXPECT_STREQ(names[1], "AREA-ONE");
    EXPECT_EQ(std::string(names[4], 16), std::string("    1234        "));

    // The entry pin is the start-up key value in key slot 11.
    const uint8_t startup[8] = {11, 1, 2, 3, 4, 5, 6, 1};
    // Differs from the right value in the last byte alone. IssueStandard puts the area number
    // there, so area 1 has 1 in slot 11 and a 2 must be refused.
    const uint8_t other[8] = {11, 1, 2, 3, 4, 5, 6, 2};
    EXPECT_EQ(KavIcCheckEntryPin(1, startup, st), 0);
    EXPECT_NE(KavIcCheckEntryPin(1, other, st), 0);
    EXPECT_NE(KavIcCheckEntryPin(0, startup, st), 0) << "not issued";

    // Read back as the callers do: issuer check, owner password set, owner check.
    ASSERT_EQ(KavIcCheckPassword(1, 1, kIssuer, st), 0x63C5) << "the issuer password changed";
    ASSERT_EQ(KavIcCheckPassword(1, 1, "ISSUER-PW1", st), 0);
    // The issuer check just before allows a new owner password without knowing the old one. The
    // owner check after it is what the user information call relies on.
    ASSERT_EQ(KavIcChangePassword(0, "OWNER-PW2", st), 0);
    ASSERT_EQ(KavIcCheckPassword(1, 0, "OWNER-PW2", st), 0);
    char areaName[17], qdvNo[5], operatorId[9], expiry[9], keyName[9];
    uint8_t shared[72], keyC[8], keyB[8], startupOut[8];
    ASSERT_EQ(KavIcGetUserInfoEx(1, areaName, qdvNo, operatorId, expiry, keyName, shared, keyC, keyB, startupOut, st),
              0);
    EXPECT_STREQ(areaName, "AREA-ONE");
    EXPECT_STREQ(qdvNo, "1234");
    // The 72 bytes are nine keys of eight bytes, so offset 24 starts the key of slot 3.
    // IssueStandard writes the slot number into the first byte of each key, which is how this and
    // the next two lines recognise slots 3, 9 and 10.
    EXPECT_EQ(shared[8 * 3], 3);
    EXPECT_EQ(keyB[0], 9);
    EXPECT_EQ(keyC[0], 10);
    EXPECT_EQ(std::memcmp(startupOut, startup, 8), 0);
    EXPECT_EQ(KavIcGetUserInfoEx(2, areaName, qdvNo, operatorId, expiry, keyName, shared, keyC, keyB, startupOut, st),
              0x6982)
        << "another area than the one checked";

    // The state survives the session.
    const kavsim::Card card = LoadReaderCard();
    EXPECT_TRUE(kavsim::StdIssued(card, 1));
    EXPECT_FALSE(kavsim::StdIssued(card, 0));
}

// Two answers cover all cases here: 0x6510 for an area or slot number out of range, and 0x8000 for
// a null pointer, an unknown password kind or a password of the wrong length.
TEST_F(CardTest, BadInputGivesAnErrorStatus)
{
    Open();
    Status st;
    char s[5][17];
    uint8_t buffer[1024] = {};
    EXPECT_EQ(KavIcCheckPassword(4, 1, kIssuer, st), 0x6510);
    EXPECT_EQ(KavIcCheckPassword(-1, 1, kIssuer, st), 0x6510);
    EXPECT_EQ(KavIcCheckPassword(0, 2, kIssuer, st), 0x8000);
    EXPECT_EQ(KavIcCheckPassword(0, 1, nullptr, st), 0x8000);
    EXPECT_EQ(KavIcSetAreaName(5, "X", st), 0x6510);
    EXPECT_EQ(KavIcSetAreaName(0, nullptr, st), 0x8000);
    // One null among the five name buffers is enough for a refusal.
    EXPECT_EQ(KavIcGetAreaName(s[0], s[1], nullptr, s[3], s[4], st), 0x8000);
    // Key slots run from 0 to 14, so 15 is the first number past the end.
    EXPECT_EQ(KavIcChangeKey(15, buffer, st), 0x6510);
    EXPECT_EQ(KavIcGetSerialNo(nullptr, st), 0x8000);
    EXPECT_EQ(KavIcReadDfInf1MVQ(nullptr, st), 0x8000);
    EXPECT_EQ(KavIcEncodeDataAnyKey(buffer, 0, buffer, buffer, nullptr, st), 0x8000);
    // The issuer check has to pass first. Otherwise a missing check, which answers 0x6982, could
    // hide the length test of the next two calls.
    ASSERT_EQ(KavIcCheckPassword(0, 1, kIssuer, st), 0);
    EXPECT_EQ(KavIcChangePassword(1, "", st), 0x8000);
    EXPECT_EQ(KavIcChangePassword(1, "12345678901234567", st), 0x8000) << "17 bytes";
    // These calls take no status buffer and report the same codes through the return value alone.
    EXPECT_EQ(KavIcWnxCheckPassword(1, nullptr), 0x8000);
    EXPECT_EQ(KavIcYrtSetUserData(3, buffer), 0x6510);
    EXPECT_EQ(KavIcYrtGetUserData(0, nullptr), 0x8000);
    EXPECT_EQ(KavIcZbeCheckPassword(3, 1, kIssuer), 0x6510);
    EXPECT_EQ(KavIcZbeSetAreaName(-1, "X"), 0x6510);
    EXPECT_EQ(KavIcZbeGetData2_Block(4, buffer), 0x6510);
    EXPECT_EQ(KavIcZbeGetAreaName(s[0], nullptr, s[2]), 0x8000);
    EXPECT_EQ(KavIcWnxSetData(nullptr), 0x8000);
    EXPECT_EQ(KavIcWnxGetUserInformationEx4(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr),
              0x8000);
}

TEST_F(CardTest, CardTakenOutMidSessionAnswers2015)
{
    Open();
    Status st;
    uint8_t serial[8];
    ASSERT_EQ(KavIcGetSerialNo(serial, st), 0);
    ASSERT_EQ(KavSimRemoveCard(), KAV_SIM_OK);
    // Taking the card out does not close the session: the answer is 0x2015 for a lost card, not
    // 0x1010 for no session.
    EXPECT_EQ(KavIcGetSerialNo(serial, st), 0x2015);
    EXPECT_EQ(st.str(), "2015");
    // Putting it back does not revive the session.
    ASSERT_EQ(KavSimInsertCard(kSerial), KAV_SIM_OK);
    EXPECT_EQ(KavIcCheckPassword(0, 1, kIssuer, st), 0x2015);
    EXPECT_EQ(KavIcWnxCheckPassword(1, kIssuer), 0x2015);
    // The dead session still has to be closed, and closing it succeeds; only then can a new one be
    // opened.
    ASSERT_EQ(KavIcClose(st), 0);
    Open();
    EXPECT_EQ(KavIcGetSerialNo(serial, st), 0);

    // The same through injection: the card goes out just before the 2nd next call.
    ASSERT_EQ(KavSimInject("KavIcCheckPassword", 2, "remove"), KAV_SIM_OK);
    EXPECT_EQ(KavIcCheckPassword(0, 1, kIssuer, st), 0);
    EXPECT_EQ(KavIcCheckPassword(0, 1, kIssuer, st), 0x2015);
}

TEST_F(CardTest, InjectedStatusOnTheNthCallAndTheJournal)
{
    // Emptying the journal first means that the lines looked for below come from this test's own
    // calls.
    ASSERT_EQ(KavSimClearJournal(), KAV_SIM_OK);
    ASSERT_EQ(KavSimInject("KavIcCheckPassword", 2, "6983"), KAV_SIM_OK);
    // An unknown procedure, a count of 0 and a status shorter than four digits are refused. Open()
    // below would fail if one of the two KavIcOpen requests had been armed anyway.
    EXPECT_EQ(KavSimInject("KavIcNoSuchCall", 1, "6983"), KAV_SIM_BAD_ARGUMENT);
    EXPECT_EQ(KavSimInject("KavIcOpen", 0, "6983"), KAV_SIM_BAD_ARGUMENT);
    EXPECT_EQ(KavSimInject("KavIcOpen", 1, "69"), KAV_SIM_BAD_ARGUMENT);
    Open();
    Status st;
    EXPECT_EQ(KavIcCheckPassword(0, 1, kIssuer, st), 0);
    EXPECT_EQ(KavIcCheckPassword(0, 1, kIssuer, st), 0x6983);
    EXPECT_EQ(st.str(), "6983");
    EXPECT_EQ(KavIcCheckPassword(0, 1, kIssuer, st), 0) << "one shot";
    EXPECT_EQ(LoadReaderCard().std[0].auth.issuerTries, 5) << "an injected failure changes nothing";

    // 32-bit libraries take the same hexadecimal status.
    ASSERT_EQ(KavSimInject("KavIcYrtCheckPassword", 1, "63C3"), KAV_SIM_OK);
    EXPECT_EQ(KavIcYrtCheckPassword(1, kIssuer), 0x63C3);

    // The test reads the journal file directly, so the entries must be written out before that.
    ASSERT_EQ(KavSimFlushJournal(), KAV_SIM_OK);
    const QString journal = QString::fromUtf8(ReadAll(world.DeviceDir() + QStringLiteral("/journal.log")));
    EXPECT_TRUE(journal.contains(QStringLiteral("KavIcOpen port=0 -> 0000")));
    EXPECT_TRUE(journal.contains(QStringLiteral("KavIcCheckPassword area=0 kind=1 -> 6983 (injected)")));
    EXPECT_TRUE(journal.contains(QStringLiteral("KavIcYrtCheckPassword kind=1 -> 63C3 (injected)")));
    EXPECT_FALSE(journal.contains(QString::fromLatin1(kIssuer))) << "no password in the journal";
}

TEST_F(CardTest, QueuedCardsComeOneAfterAnother)
{
    // Empties the reader that SetUp filled, so that the first queued card is the first one seen.
    ASSERT_EQ(KavSimRemoveCard(), KAV_SIM_OK);
    char first[17];
    char second[17];
    // A null serial lets the simulator choose one and return it in the buffer. The third argument
    // puts the card in the queue instead of the reader.
    ASSERT_EQ(KavSimNewCard(nullptr, 0, 1, first), KAV_SIM_OK);
    ASSERT_EQ(KavSimNewCard(nullptr, 1, 1, second), KAV_SIM_OK);
    Status st;
    uint8_t serial[8];
    for (const char* expected : {first, second}) {
        // No insert call is needed: closing one session and opening the next is enough to move on
        // to the next queued card.
        Open();
        ASSERT_EQ(KavIcGetSerialNo(serial, st), 0);
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(serial), 8).toHex().toUpper(), QByteArray(expected));
        ASSERT_EQ(KavIcClose(st), 0);
    }
    // The last card stays in the reader once the queue is empty.
    Open();
    ASSERT_EQ(KavIcGetSerialNo(serial, st), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(serial), 8).toHex().toUpper(), QByteArray(second));
}

TEST_F(CardTest, FingerprintPart)
{
    Open();
    Status st;
    uint8_t dfinf1[16];
    ASSERT_EQ(KavIcReadDfInf1MVQ(dfinf1, st), 0);
    // The first byte tells the card kinds apart: 'N' on the normal card, 'B' on the fingerprint
    // card made below.
    EXPECT_EQ(dfinf1[0], 'N');
    const uint8_t startup[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_NE(KavIcCreateMVQ("ISSUER-PW1", startup, dfinf1, st), 0) << "a normal card has no fingerprint part";
    dfinf1[7] = 0x09;
    ASSERT_EQ(KavIcWriteFormatInfo(dfinf1, st), 0);
    ASSERT_EQ(KavIcClose(st), 0);

    char serial[17];
    ASSERT_EQ(KavSimNewCard(nullptr, 1, 0, serial), KAV_SIM_OK);
    Open();
    ASSERT_EQ(KavIcReadDfInf1MVQ(dfinf1, st), 0);
    EXPECT_EQ(dfinf1[0], 'B');
    dfinf1[7] = 0x26;
    ASSERT_EQ(KavIcCreateMVQ("ISSUER-PW1", startup, dfinf1, st), 0);
    // The fingerprint part has its own password with the same counting as the areas, so a first
    // mistake answers 0x63C5.
    EXPECT_EQ(KavIcWriteDfInf1MVQ("WRONG-PW", dfinf1, st), 0x63C5);
    EXPECT_EQ(KavIcChangePasswordMVQ("ISSUER-PW1", "ISSUER-PW2", st), 0);
    EXPECT_EQ(KavIcWriteDfInf1MVQ("ISSUER-PW2", dfinf1, st), 0);
    // The write just above passed with the right password, yet it does not count as a
    // verification. Only KavIcVerifyMVQ opens the way to this call.
    EXPECT_EQ(KavIcDeleteFPMVQ(st), 0x6982) << "needs a verification first";
    EXPECT_EQ(KavIcVerifyMVQ("ISSUER-PW2", st), 0);
    EXPECT_EQ(KavIcDeleteFPMVQ(st), 0);
    EXPECT_EQ(KavIcDeleteMVQ("ISSUER-PW2", st), 0);
    EXPECT_EQ(KavIcUnlockIEFMVQ(st), 0);
    EXPECT_EQ(KavIcVerifyMVQ(kIssuer, st), 0) << "deletion restores the factory password";
    // Byte 7 outlives the deletion of the fingerprint part, as the stored card shows.
    EXPECT_EQ(LoadReaderCard().dfinf1[7], 0x26);
}

// No session is opened, since this cipher pair works on its arguments alone.
TEST_F(CardTest, AnyKeyPairOfTheCardLibrary)
{
    const uint8_t key[16] = {'K', 'E', 'Y', '-', '0', '0', '0', '1', 'x', 'y'};
    uint8_t plain[144];
    for (int i = 0; i < 144; ++i) {
        plain[i] = uint8_t(i);
    }
    uint8_t cipher[144];
    uint8_t back[144];
    uint32_t value = 0;
    Status st;
    ASSERT_EQ(KavIcEncodeDataAnyKey(key, 144, plain, cipher, &value, st), 0);
    EXPECT_NE(std::memcmp(cipher, plain, 144), 0);
    ASSERT_EQ(KavIcDecodeDataAnyKey(key, 144, cipher, back, 0, value, st), 0);
    EXPECT_EQ(std::memcmp(back, plain, 144), 0);
    // The value from enciphering must be kept with the cipher text: one flipped bit in it is
    // refused with 0x6020, just like the wrong key below.
    EXPECT_EQ(KavIcDecodeDataAnyKey(key, 144, cipher, back, 0, value ^ 1, st), 0x6020);
    const uint8_t otherKey[8] = {'K', 'E', 'Y', '-', '0', '0', '0', '2'};
    EXPECT_EQ(KavIcDecodeDataAnyKey(otherKey, 144, cipher, back, 0, value, st), 0x6020);
}

}  // namespace
}  // namespace kav::test

namespace kav::test {
namespace {

// Uses no fixture because it needs two device folders one after the other in the same process.
TEST(CardSessionTest, ASessionLeftOpenInAnotherDeviceFolderDoesNotBlock)
{
    Status st;
    {
        TempWorld first;
        ASSERT_EQ(KavSimNewCard(nullptr, 0, 0, nullptr), KAV_SIM_OK);
        ASSERT_EQ(KavIcOpen(0, st), 0);  // left open on purpose
    }
    TempWorld second;
    ASSERT_EQ(KavSimNewCard(nullptr, 0, 0, nullptr), KAV_SIM_OK);
    uint8_t serial[8];
    // The new folder starts without a session, so this answers 0x1010 and the open after it does
    // not answer 0x1020.
    EXPECT_EQ(KavIcGetSerialNo(serial, st), 0x1010);
    EXPECT_EQ(KavIcOpen(0, st), 0);
    EXPECT_EQ(KavIcClose(st), 0);
}

}  // namespace
}  // namespace kav::test
