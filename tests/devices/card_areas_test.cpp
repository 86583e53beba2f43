// The logon, user and extension areas of the simulated card, in the orders
// of calls their callers use.
#include "tests/devices/device_fixture.h"

#include <cstring>
#include <vector>

namespace kav::test {
namespace {

// Eight different bytes, so a swapped or shifted copy fails the comparison.
const uint8_t kStartup[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kDate[4] = {29, 99, 12, 31};

// Receives one logon read. The text buffers are undefined until a read fills them, while status
// starts at -1 so that a call that leaves it alone is not taken for success.
struct LogonRead {
    char user[21], winPassword[21], domain[16], group[33], alias[17], expiry[9];
    uint8_t optionA = 0, optionB = 0, startup[8] = {}, date[4] = {}, version[2] = {};
    int32_t status = -1;
};

// Both read functions take the same arguments, so the format merely selects the pointer.
int32_t ReadLogon(bool format50, LogonRead& r)
{
    const auto fn = format50 ? KavIcWnxGetUserInformationEx5 : KavIcWnxGetUserInformationEx4;
    return fn(r.user, r.winPassword, r.domain, r.group, &r.optionA, r.startup, r.alias, r.expiry, r.date, &r.optionB,
              r.version, &r.status);
}

// Writes a fixed format 40 record, authorised by the current issuer password, and sets new owner
// and issuer passwords in the same call.
int32_t WriteLogon40(const char* current, const char* owner, const char* issuer)
{
    return KavIcWnxWriteUserInformationEx4(current, owner, issuer, "40", 0x0A, "taro", "Abcdefgh123456", "CORP",
                                           "grp;A", "20301231", "alias", kStartup, kDate, 0x01);
}

class CardAreasTest : public DeviceTest {
protected:
    // The base set-up must come first, since Open works on the device it prepares.
    void SetUp() override
    {
        DeviceTest::SetUp();
        Open();
    }
};

TEST_F(CardAreasTest, LogonAreaWriteReadAndVersions)
{
    LogonRead r;
    ASSERT_EQ(KavIcWnxCheckPassword(1, kIssuer), 0);
    // A result of 1 covers an area that is not issued as well as one whose version the format
    // cannot read; the version bytes tell them apart, 0 here and 5 further down.
    EXPECT_EQ(ReadLogon(false, r), 1) << "not issued";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.version[0], 0);

    // The refused write must leave the card as it was: the next call still succeeds with the old
    // issuer password.
    EXPECT_EQ(WriteLogon40("WRONG-PW", "OWNER-PW1", "ISSUER-PW1"), 0x63C5);
    ASSERT_EQ(WriteLogon40(kIssuer, "OWNER-PW1", "ISSUER-PW1"), 0);
    ASSERT_EQ(KavIcWnxCheckPassword(1, "ISSUER-PW1"), 0);
    // The owner password is replaced on the strength of the issuer password, without giving the
    // old owner password.
    ASSERT_EQ(KavIcWnxChangePassword(0, "ISSUER-PW1", "OWNER-PW2"), 0);
    ASSERT_EQ(KavIcWnxCheckPassword(0, "OWNER-PW2"), 0);
    ASSERT_EQ(ReadLogon(false, r), 0);
    EXPECT_EQ(r.status, 0);
    EXPECT_STREQ(r.user, "taro");
    EXPECT_STREQ(r.winPassword, "Abcdefgh123456");
    EXPECT_STREQ(r.group, "grp;A");
    EXPECT_EQ(r.optionA, 0x0A);
    EXPECT_EQ(r.optionB, 0x01);
    EXPECT_EQ(std::memcmp(r.date, kDate, 4), 0);
    EXPECT_EQ(std::memcmp(r.startup, kStartup, 8), 0);
    EXPECT_EQ(r.version[0], 4);
    // Format 50 reads a format 40 area; format 40 does not read a format 50 one.
    LogonRead r50;
    // A fresh structure, so the text compared below cannot be left over from the format 40 read.
    ASSERT_EQ(ReadLogon(true, r50), 0);
    EXPECT_STREQ(r50.winPassword, "Abcdefgh123456");

    ASSERT_EQ(KavSimSetLogonVersion(5, 0), KAV_SIM_OK);
    EXPECT_EQ(ReadLogon(false, r), 1);
    EXPECT_EQ(r.version[0], 5);
    EXPECT_EQ(ReadLogon(true, r50), 0);
    // Version 1.1 is refused by format 50 too, yet the version bytes are still filled in.
    ASSERT_EQ(KavSimSetLogonVersion(1, 1), KAV_SIM_OK);
    EXPECT_EQ(ReadLogon(true, r50), 1);
    EXPECT_EQ(r50.version[0], 1);
    EXPECT_EQ(r50.version[1], 1);

    // Clearing: the caller's delete order leaves the area unissued.
    ASSERT_EQ(KavIcWnxCheckPassword(1, "ISSUER-PW1"), 0);
    ASSERT_EQ(KavIcWnxChangePassword(0, "ISSUER-PW1", kOwner), 0);
    ASSERT_EQ(KavIcWnxChangePassword(1, "ISSUER-PW1", kIssuer), 0);
    // The owner check does not cancel the issuer check made above: the write of zeros that follows
    // still succeeds, though an owner check alone would not allow it.
    ASSERT_EQ(KavIcWnxCheckPassword(0, kOwner), 0);
    const uint8_t zeros[128] = {};
    ASSERT_EQ(KavIcWnxSetData(zeros), 0);
    EXPECT_EQ(ReadLogon(false, r), 1);
    EXPECT_EQ(r.version[0], 0);
}

TEST_F(CardAreasTest, LogonReadNeedsAPassedCheck)
{
    LogonRead r;
    // With no password checked, the refusal 0x6982 arrives both as the result and in status.
    EXPECT_EQ(ReadLogon(false, r), 0x6982);
    EXPECT_EQ(r.status, 0x6982);
    const uint8_t zeros[128] = {};
    ASSERT_EQ(KavIcWnxCheckPassword(0, kOwner), 0);
    EXPECT_EQ(KavIcWnxSetData(zeros), 0x6982) << "writes need the issuer check";
}

TEST_F(CardAreasTest, UserAreaBlocks)
{
    std::vector<uint8_t> block(512, 0x5A);
    EXPECT_EQ(KavIcYrtSetUserData(1, block.data()), 0x6982);
    // The issue order of the callers.
    ASSERT_EQ(KavIcYrtCheckPassword(1, kIssuer), 0);
    ASSERT_EQ(KavIcYrtChangePassword(0, kIssuer, "OWNER-PW1"), 0);
    ASSERT_EQ(KavIcYrtChangePassword(1, kIssuer, "ISSUER-PW1"), 0);
    ASSERT_EQ(KavIcYrtCheckPassword(0, "OWNER-PW1"), 0);
    for (int b = 0; b < 3; ++b) {
        // Blocks 0, 1 and 2 are filled with 0x10, 0x11 and 0x12, so a read that returns the wrong
        // block shows.
        std::fill(block.begin(), block.end(), uint8_t(0x10 + b));
        ASSERT_EQ(KavIcYrtSetUserData(b, block.data()), 0);
    }
    EXPECT_EQ(KavIcYrtChangePassword(0, kIssuer, "OWNER-PW2"), 0x63C5) << "the old issuer password";
    // The failed change must not have touched the owner password, so OWNER-PW1 still passes.
    ASSERT_EQ(KavIcYrtCheckPassword(0, "OWNER-PW1"), 0);
    std::vector<uint8_t> out(512);
    for (int b = 0; b < 3; ++b) {
        ASSERT_EQ(KavIcYrtGetUserData(b, out.data()), 0);
        EXPECT_EQ(out[0], 0x10 + b);
        // The last byte is checked along with the first to show that the block came back to its
        // full 512 bytes.
        EXPECT_EQ(out[511], 0x10 + b);
    }
}

TEST_F(CardAreasTest, ExtensionDataPartsAndBlocksShareOneBuffer)
{
    char names[3][17];
    ASSERT_EQ(KavIcZbeGetAreaName(names[0], names[1], names[2]), 0);
    // An area without a name reads as 16 spaces, not as an empty string.
    EXPECT_EQ(std::string(names[2]), std::string(16, ' '));
    std::vector<uint8_t> data2(1024);
    for (size_t i = 0; i < data2.size(); ++i) {
        // Each 256-byte quarter has its own value: bytes 0 to 255 hold 1, and bytes 768 to 1023
        // hold 4.
        data2[i] = uint8_t(i / 256 + 1);
    }
    EXPECT_EQ(KavIcZbeSetData2(data2.data()), 0x6982);
    // The issue order of the callers on ext3.
    ASSERT_EQ(KavIcZbeCheckPassword(2, 1, kIssuer), 0);
    const std::vector<uint8_t> data1(256, 0x11);
    ASSERT_EQ(KavIcZbeSetData1(data1.data()), 0);
    for (int b = 0; b < 4; ++b) {
        // Block b takes the 256 bytes from offset 256 * b, so the four calls together write all
        // 1024 bytes.
        ASSERT_EQ(KavIcZbeSetData2_Block(b, data2.data() + 256 * b), 0);
    }
    ASSERT_EQ(KavIcZbeChangePassword(2, 0, kIssuer, "OWNER-PW1"), 0);
    ASSERT_EQ(KavIcZbeChangePassword(2, 1, kIssuer, "ISSUER-PW1"), 0);
    ASSERT_EQ(KavIcZbeCheckPassword(2, 0, "OWNER-PW1"), 0);
    const std::vector<uint8_t> data3(32, 0x33);
    ASSERT_EQ(KavIcZbeSetData3(data3.data()), 0);
    ASSERT_EQ(KavIcZbeSetAreaName(2, "EXT-THREE"), 0);

    ASSERT_EQ(KavIcZbeGetAreaName(names[0], names[1], names[2]), 0);
    EXPECT_STREQ(names[2], "EXT-THREE");
    ASSERT_EQ(KavIcZbeCheckPassword(2, 1, "ISSUER-PW1"), 0);
    std::vector<uint8_t> whole(1024);
    ASSERT_EQ(KavIcZbeGetData2(whole.data()), 0);
    EXPECT_EQ(whole, data2) << "written in blocks, read whole";
    std::vector<uint8_t> block(256);
    ASSERT_EQ(KavIcZbeGetData2_Block(3, block.data()), 0);
    // Block 3 starts at byte 768, where 768 / 256 + 1 gives 4.
    EXPECT_EQ(block[0], 4);
    std::vector<uint8_t> out3(32);
    ASSERT_EQ(KavIcZbeGetData3(out3.data()), 0);
    EXPECT_EQ(out3, data3);
    // The data calls act on the area of the last check.
    ASSERT_EQ(KavIcZbeCheckPassword(0, 1, kIssuer), 0);
    ASSERT_EQ(KavIcZbeGetData3(out3.data()), 0);
    // Area 0 was never written and reads as zeros; 0x33 here would mean the call still acted on
    // area 2.
    EXPECT_EQ(out3, std::vector<uint8_t>(32, 0));
}

}  // namespace
}  // namespace kav::test
