// The simulated devices' cipher and MAC give the same bytes in every build:
// databases and cards written by one build are read by the next. The
// expected values were taken from the cipher as first released.
#include "devices/sim/sim_crypto.h"

#include <gtest/gtest.h>

namespace {

using kavsim::Bytes;

Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<uint8_t>(seed + i * 37);
    }
    return out;
}

TEST(SimCryptoTest, HmacGivesTheStandardDigest)
{
    // RFC 4231, test case 2.
    EXPECT_EQ(kavsim::ToHex(kavsim::Hmac(kavsim::Str("Jefe"), kavsim::Str("what do ya want for nothing?"))),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(SimCryptoTest, FeistelCipherGivesTheSameBytesAsItAlwaysDid)
{
    const Bytes master = Pattern(32, 7);
    struct Case {
        size_t length;
        Bytes tweak;
        const char* enciphered;  // a long one by its digest
    };
    const Case cases[] = {
        {1, {}, "4e"},
        {2, {}, "fea6"},
        {7, kavsim::Str("tweak"), "99a9665797ce6b"},
        {16, {}, "a6541d61600982df83464b432918c554"},
        {33, kavsim::Str("t"), "db77ad7c16040459442a26bb67e963db177da28cbb288eda59edf4a0dc83a43894"},
        {392, {}, "ddb82e26c48bdaff683b9712c4e8fa568150061929a325e8b55824f2af7a9b6b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const Bytes plain = Pattern(c.length, 3);
        Bytes data = plain;
        ASSERT_TRUE(kavsim::FeistelCipher(master, c.tweak, data.data(), data.size(), true));
        EXPECT_EQ(kavsim::ToHex(c.length > 64 ? kavsim::Hmac(kavsim::Str("digest"), data) : data), c.enciphered);
        ASSERT_TRUE(kavsim::FeistelCipher(master, c.tweak, data.data(), data.size(), false));
        EXPECT_EQ(data, plain);
    }
}

}  // namespace
