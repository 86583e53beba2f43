// The simulated QDV: status, administrator check, key makers and the any-key
// cipher pair.
#include "tests/devices/device_fixture.h"

#include <cstring>
#include <thread>
#include <vector>

namespace kav::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Exactly eight characters that fill the array, with no terminating null, so it can be passed as
// raw bytes but not read as a C string.
const uint8_t kLabel[8] = {'Z', 'V', '_', 'M', '_', 'O', 'B', '8'};

// The call's return code is dropped, so a test that cares whether the key was made must pass
// `status`.
Bytes DataKey(const char* id, const char* password, const uint8_t* name, std::string* status = nullptr)
{
    Bytes key(8);
    Status st;
    KavQdvDataKeyCreate(id, password, kLabel, name, 8, key.data(), st);
    if (status) {
        *status = st.str();
    }
    return key;
}

// Runs one direction of the cipher pair into a buffer as long as the input. The key goes in as raw
// bytes without its length, so the string must hold at least eight characters; of a longer one
// only the first eight count.
Bytes AnyKey(const Bytes& input, const char* key, bool encipher, std::string* status = nullptr)
{
    Bytes out(input.size());
    Status st;
    char qdvNo[5] = {};
    const auto fn = encipher ? KavQdvNewCipherDataAnyKey : KavQdvNewDecipherDataAnyKey;
    fn(int32_t(input.size()), reinterpret_cast<const uint8_t*>(key), 1, qdvNo, input.data(), out.data(), st);
    if (status) {
        *status = st.str();
    }
    return out;
}

// Byte i is (7i + 3) mod 256: 3, 10, 17 and so on, up to 255 at i = 36, then 6 at i = 37. As 7 is
// odd, the sequence repeats only after 256 bytes.
Bytes Pattern(size_t n)
{
    Bytes data(n);
    for (size_t i = 0; i < n; ++i) {
        data[i] = uint8_t(i * 7 + 3);
    }
    return data;
}

class QdvTest : public DeviceTest {};

TEST_F(QdvTest, SiosTellsAnswerAndReadiness)
{
    char buffer[1024] = {'0', '0'};
    EXPECT_EQ(sios(buffer), 0);
    EXPECT_EQ(std::string(buffer + 2, 2), "00");
    EXPECT_EQ(buffer[5], '1');

    ASSERT_EQ(KavSimSetQdvReady(0), KAV_SIM_OK);
    // Clears the first answer, so that the '0' read at buffer[5] below must come from the second
    // call and not be left over.
    std::memset(buffer, 0, sizeof buffer);
    EXPECT_EQ(sios(buffer), 0);
    EXPECT_EQ(buffer[5], '0');
    Status st;
    uint8_t id[8];
    EXPECT_NE(KavQdvNewDataKeyCreate("ZV_M_OB8", "ZV_M_OB8", id, st), 0);
    EXPECT_EQ(st.str(), "0098");
    EXPECT_NE(sios(nullptr), 0);
}

// Uses a bare TempWorld instead of the DeviceTest fixture, and nothing here calls KavSimInitQdv,
// so the calls meet a world where no QDV was set up.
TEST(QdvAbsentTest, NoDeviceAnswersWithAnError)
{
    TempWorld world;
    char buffer[1024] = {'0', '0'};
    EXPECT_NE(sios(buffer), 0);
    EXPECT_NE(std::string(buffer + 2, 2), "00");
    Status st;
    uint16_t value = 0;
    char qdvNo[5];
    EXPECT_NE(KavQdvCheckOperatorPassword(kAdminId, kAdminPassword, &value, qdvNo, st), 0);
    EXPECT_EQ(st.str(), "0008");
}

TEST_F(QdvTest, OperatorCheck)
{
    struct Case {
        const char* id;
        const char* password;
        uint16_t result;
        const char* status;
    };
    // Each status is the result code as four hexadecimal digits, so 0x14 reads "0014". A wrong
    // identifier gives 0x14, a wrong password 0x15 and a null argument 0x80.
    const Case cases[] = {
        {kAdminId, kAdminPassword, 0, "0000"},
        {"ZURIV002", kAdminPassword, 0x14, "0014"},
        {kAdminId, "wrongpw", 0x15, "0015"},
        {kAdminId, "adminpw1x", 0x15, "0015"},
        {"ZURIV00100", kAdminPassword, 0x14, "0014"},
        {nullptr, kAdminPassword, 0x80, "0080"},
        {kAdminId, nullptr, 0x80, "0080"},
    };
    for (const Case& c : cases) {
        Status st;
        uint16_t value = 7;
        char qdvNo[5] = {};
        EXPECT_EQ(KavQdvCheckOperatorPassword(c.id, c.password, &value, qdvNo, st), c.result) << c.status;
        EXPECT_EQ(st.str(), c.status);
        if (c.result == 0) {
            // The device number fills all five bytes without a terminating null, hence the
            // explicit length.
            EXPECT_EQ(std::string(qdvNo, 5), "12345");
        }
    }
}

TEST_F(QdvTest, KeyMakersDependOnDeviceAndInputsNotOnTheAdministrator)
{
    ASSERT_EQ(KavSimAddAdmin("ZURIV9", "other"), KAV_SIM_OK);
    const uint8_t name1[8] = {'N', 'A', 'M', 'E', '1', ' ', ' ', ' '};
    const uint8_t name2[8] = {'N', 'A', 'M', 'E', '2', ' ', ' ', ' '};
    std::string status;
    const Bytes key = DataKey(kAdminId, kAdminPassword, name1, &status);
    EXPECT_EQ(status, "0000");
    EXPECT_EQ(DataKey(kAdminId, kAdminPassword, name1), key);
    EXPECT_EQ(DataKey("ZURIV9", "other", name1), key);
    EXPECT_NE(DataKey(kAdminId, kAdminPassword, name2), key);
    DataKey(kAdminId, "bad", name1, &status);
    EXPECT_EQ(status, "0015");

    Bytes values[10];
    // Key numbers 0 to 9 are all accepted and must give ten different values for one input; the
    // inner loop compares each value with those before it, 45 pairs in all. Number 10 is refused
    // further down with 0x80.
    for (int k = 0; k <= 9; ++k) {
        values[k].resize(8);
        Status st;
        ASSERT_EQ(KavQdvCipherDataQdvKey(kAdminId, kAdminPassword, key.data(), k, 1, 8, kLabel, values[k].data(), st),
                  0);
        Bytes again(8);
        KavQdvCipherDataQdvKey("ZURIV9", "other", key.data(), k, 1, 8, kLabel, again.data(), st);
        EXPECT_EQ(again, values[k]);
        for (int j = 0; j < k; ++j) {
            EXPECT_NE(values[j], values[k]);
        }
    }
    Status st;
    Bytes out(8);
    EXPECT_EQ(KavQdvCipherDataQdvKey(kAdminId, kAdminPassword, key.data(), 10, 1, 8, kLabel, out.data(), st), 0x80);
    EXPECT_EQ(KavQdvCipherDataQdvKey(kAdminId, kAdminPassword, key.data(), 1, 1, 7, kLabel, out.data(), st), 0x80);

    // Another device (another secret) gives other values for the same inputs.
    uint8_t keyId[8];
    ASSERT_EQ(KavQdvNewDataKeyCreate("ZV_M_OB8", "ZV_M_OB8", keyId, st), 0);
    const Bytes firstId(keyId, keyId + 8);
    const Bytes cipher = AnyKey(Pattern(16), "SsmtasET", true);
    // Everything wanted from the first device must be computed before this line, because later
    // calls work on the new world. Its QDV gets the same number and administrator as the first, so
    // the differing results below cannot come from those inputs.
    TempWorld other;
    ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
    ASSERT_EQ(KavSimAddAdmin(kAdminId, kAdminPassword), KAV_SIM_OK);
    EXPECT_NE(DataKey(kAdminId, kAdminPassword, name1), key);
    ASSERT_EQ(KavQdvNewDataKeyCreate("ZV_M_OB8", "ZV_M_OB8", keyId, st), 0);
    EXPECT_NE(Bytes(keyId, keyId + 8), firstId);
    EXPECT_NE(AnyKey(Pattern(16), "SsmtasET", true), cipher);
}

TEST_F(QdvTest, AnyKeyCipherKeepsLengthAndIsInvertedByItsPartner)
{
    for (size_t n : {1, 2, 3, 8, 16, 17, 500, 7274, 14573}) {
        const Bytes plain = Pattern(n);
        std::string status;
        const Bytes cipher = AnyKey(plain, "SsmtasET", true, &status);
        EXPECT_EQ(status, "0000");
        ASSERT_EQ(cipher.size(), n);
        EXPECT_EQ(AnyKey(cipher, "SsmtasET", true), AnyKey(cipher, "SsmtasET", true)) << "deterministic";
        EXPECT_EQ(AnyKey(cipher, "SsmtasET", false), plain) << n;
        // Keyed by the first 8 bytes only.
        EXPECT_EQ(AnyKey(plain, "SsmtasETlonger", true), cipher) << n;
        // Each device has keys of its own, so a cipher of one to three bytes
        // equals another text by chance (one device in 256 for one byte):
        // only longer ones must differ.
        if (n >= 4) {
            EXPECT_NE(cipher, plain) << n;
            // Not its own inverse.
            EXPECT_NE(AnyKey(cipher, "SsmtasET", true), plain) << n;
            // 'T' is 0x54 and 'U' is 0x55, so the two keys differ only in the lowest bit of the
            // eighth byte. A cipher that ignored that bit, as DES does with its parity bits, would
            // fail here.
            EXPECT_NE(AnyKey(plain, "SsmtasEU", true), cipher) << n;
        }
    }
    std::string status;
    Bytes out(4);
    Status st;
    const Bytes in = Pattern(4);
    EXPECT_EQ(KavQdvNewCipherDataAnyKey(0, reinterpret_cast<const uint8_t*>("SsmtasET"), 1, nullptr, in.data(),
                                        out.data(), st),
              0x80);
    EXPECT_EQ(KavQdvNewCipherDataAnyKey(4, nullptr, 1, nullptr, in.data(), out.data(), st), 0x80);
    EXPECT_EQ(
        KavQdvNewCipherDataAnyKey(4, reinterpret_cast<const uint8_t*>("SsmtasET"), 1, nullptr, in.data(), nullptr, st),
        0x80);
}

// Callers take turns between keys (a user's block and its areas); what the
// device keeps of recent keys must never leak into a block under another, so
// each block comes out as it does from a thread that ciphered nothing before.
TEST_F(QdvTest, AnyKeyCipherUnderKeysTakingTurnsMatchesEachKeyAlone)
{
    const char* const keys[] = {"KeyOne01", "KeyTwo02", "KeyThr03", "KeyFou04", "KeyFiv05", "KeySix06"};
    const Bytes plain = Pattern(392);
    std::vector<Bytes> alone;
    for (const char* key : keys) {
        Bytes cipher;
        // The thread fills `cipher` by reference, so it must be joined before the value is stored.
        // The results line up with `keys`: alone[k] belongs to keys[k].
        std::thread fresh([&] { cipher = AnyKey(plain, key, true); });
        fresh.join();
        alone.push_back(cipher);
    }
    // Two keys in turn, then more keys than are kept, twice round.
    const std::vector<std::vector<size_t>> orders = {{0, 1, 0, 1, 0}, {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}, {5, 0, 5, 4}};
    for (const auto& order : orders) {
        for (const size_t k : order) {
            EXPECT_EQ(AnyKey(plain, keys[k], true), alone[k]) << keys[k];
            // Deciphering follows under the same key, so each turn covers both directions. In the
            // order 0, 1, 0 the return to key 0 must match alone[0] again.
            EXPECT_EQ(AnyKey(alone[k], keys[k], false), plain) << keys[k];
        }
    }
}

}  // namespace
}  // namespace kav::test
