// KAVCRYPT and KAVVUDGR: Base64, the 8-byte-key cipher pair, file deletion
// and the emergency makers, none of which needs a device.
#include "tests/devices/device_fixture.h"

#include <QFile>
#include <cstring>
#include <vector>

namespace kav::test {
namespace {

using Bytes = std::vector<uint8_t>;
const uint8_t kKey[8] = {0x3e, 0x91, 0xc0, 0x4d, 0x7a, 0x62, 0xf8, 0x15};

// Encodes through the library and checks that the reported length matches the text. The length
// starts at -1 so that an untouched value is noticed. The 64-byte buffer has room for inputs of up
// to 45 bytes, which give 60 characters and the terminator.
std::string Base64(const std::string& input)
{
    char out[64] = {};
    int32_t length = -1;
    EXPECT_EQ(KavBase64Encode(0, int32_t(input.size()), reinterpret_cast<const uint8_t*>(input.data()), &length, out),
              0);
    EXPECT_EQ(length, int32_t(std::strlen(out)));
    return out;
}

// Runs either direction with one call shape. The output is given exactly the size of the input,
// because the cipher adds no padding. A failure is reported but does not stop the test.
Bytes Key8(const Bytes& input, const uint8_t* key, bool encipher)
{
    Bytes out(input.size());
    int32_t length = 0;
    const int32_t rc = encipher ? KavEncryptKey8Data(key, int32_t(input.size()), input.data(), out.data(), &length)
                                : KavDecryptKey8Data(key, int32_t(input.size()), input.data(), out.data(), 1, 0);
    EXPECT_EQ(rc, 0);
    return out;
}

TEST(CryptTest, StandardBase64)
{
    TempWorld world;
    EXPECT_EQ(Base64(""), "");
    // One byte fills two symbols and needs two pad signs: 0x66 splits into 25 and 32, which are
    // 'Z' and 'g'.
    EXPECT_EQ(Base64("f"), "Zg==");
    EXPECT_EQ(Base64("foob"), "Zm9vYg==");
    EXPECT_EQ(Base64("foobar"), "Zm9vYmFy");
    // The explicit size is needed because the string contains a zero byte. FB FF FE splits into
    // 62, 63, 63, 62, so "+//+" proves the standard alphabet and not the URL one.
    EXPECT_EQ(Base64(std::string("\xfb\xff\xfe\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 16)),
              "+//+AAECAwQFBgcICQoLDA==");
    int32_t length = 0;
    EXPECT_NE(KavBase64Encode(0, 4, nullptr, &length, nullptr), 0);
}

TEST(CryptTest, Key8PairNeedsNoDeviceAndInvertsItself)
{
    TempWorld world;  // no device folder at all: a user's PC
    const uint8_t otherKey[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Most of these sizes are not multiples of 8, so an incomplete last block is tried too. At 291
    // the pattern starts again from 0 after byte 255.
    for (size_t n : {1, 20, 128, 150, 156, 291}) {
        Bytes plain(n);
        for (size_t i = 0; i < n; ++i) {
            plain[i] = uint8_t(i);
        }
        const Bytes cipher = Key8(plain, kKey, true);
        ASSERT_EQ(cipher.size(), n);
        EXPECT_NE(cipher, plain);
        EXPECT_EQ(Key8(cipher, kKey, false), plain);
        EXPECT_NE(Key8(cipher, kKey, true), plain) << "not its own inverse";
        EXPECT_NE(Key8(plain, otherKey, true), cipher);
        EXPECT_NE(Key8(cipher, otherKey, false), plain);
    }
    // A device folder with its own secret changes nothing.
    const Bytes plain = {'a', 'b', 'c'};
    // Taken before the device folder gets its QDV, so that the comparison after it shows whether
    // the QDV has an influence.
    const Bytes before = Key8(plain, kKey, true);
    ASSERT_EQ(KavSimInitQdv(nullptr), KAV_SIM_OK);
    EXPECT_EQ(Key8(plain, kKey, true), before);

    Bytes out(4);
    // A null key, a length of 0 and a null input are each refused.
    EXPECT_NE(KavEncryptKey8Data(nullptr, 4, plain.data(), out.data(), nullptr), 0);
    EXPECT_NE(KavEncryptKey8Data(kKey, 0, plain.data(), out.data(), nullptr), 0);
    EXPECT_NE(KavDecryptKey8Data(kKey, 3, nullptr, out.data(), 1, 0), 0);
}

TEST(CryptTest, DeleteFile)
{
    TempWorld world;
    const QString path = world.File(QStringLiteral("status.dat"));
    ASSERT_TRUE(WriteAll(path, "x"));
    EXPECT_EQ(KavDeleteFile(QFile::encodeName(path).constData()), 0);
    EXPECT_FALSE(QFile::exists(path));
    // Deleting twice succeeds, so a caller need not look first whether the file exists.
    EXPECT_EQ(KavDeleteFile(QFile::encodeName(path).constData()), 0) << "a file that is gone";
    // A code-page-932 name of a file the host names in UTF-8.
    const QString japanese = world.File(QStringLiteral("状態.dat"));
    ASSERT_TRUE(WriteAll(japanese, "x"));
    // Only the file name is in code page 932; the folder keeps the host's encoding. The library
    // has to find the UTF-8 name that belongs to these bytes.
    const std::string cp932 = QFile::encodeName(world.Path()).toStdString() + "/\x8f\xf3\x91\xd4.dat";
    EXPECT_EQ(KavDeleteFile(cp932.c_str()), 0);
    EXPECT_FALSE(QFile::exists(japanese));
    EXPECT_NE(KavDeleteFile(nullptr), 0);
    EXPECT_NE(KavDeleteFile(QFile::encodeName(world.Path()).constData()), 0) << "a folder is not removed";
}

TEST(EmergencyTest, MakersFillExactlyTheirBuffersAndRepeat)
{
    TempWorld world;
    const uint8_t startup[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    char code[9 + 4];
    // The four extra bytes are a guard. The code takes indexes 0 to 7 and its terminator index 8,
    // so index 9 must still be '#'.
    std::memset(code, '#', sizeof code);
    ASSERT_EQ(KavQloMakeEmergencyCode2("03072009", startup, "PC-01", code), 0);
    EXPECT_EQ(std::strlen(code), 8u);
    EXPECT_EQ(code[9], '#');
    char again[9];
    KavQloMakeEmergencyCode2("03072009", startup, "PC-01", again);
    EXPECT_STREQ(again, code);
    // One changed digit in the date must give another code.
    KavQloMakeEmergencyCode2("03082009", startup, "PC-01", again);
    EXPECT_STRNE(again, code);

    using Maker = int32_t (*)(const char*, const char*, char*);
    for (Maker maker : {Maker(KavQloMakeEmergencyPassVorda), Maker(KavQloMakeEmergencyPassVorda20Length)}) {
        char pass[22 + 4];
        std::memset(pass, '#', sizeof pass);
        ASSERT_EQ(maker("03072009", "Abcdefgh123456", pass), 0);
        // The 21 characters and the terminator fill indexes 0 to 21, which leaves index 22 as the
        // first guard byte.
        EXPECT_EQ(std::strlen(pass), 21u);
        EXPECT_EQ(pass[22], '#');
        // The first argument must have eight characters; seven are refused.
        EXPECT_NE(maker("3072009", "Abcdefgh123456", pass), 0);
        EXPECT_NE(maker("03072009", nullptr, pass), 0);
    }
    char withUser[22];
    char withoutUser[22];
    ASSERT_EQ(KavQloMakeEmergencyPassVordaOther("03072009", "taro", "typed", withUser), 0);
    ASSERT_EQ(KavQloMakeEmergencyPassVordaOther("03072009", nullptr, "typed", withoutUser), 0);
    // A null user is accepted, but it must not give the same password as a named one.
    EXPECT_STRNE(withUser, withoutUser);
    EXPECT_EQ(KavICCardRWSelect(0), 0);
    EXPECT_NE(KavPumScrambleCreateMulti(), 0);
    EXPECT_NE(KavOxbetAuthCheck(), 0);
}

}  // namespace
}  // namespace kav::test
