#include "card/qdv/kav_key_cache.h"

#include <gtest/gtest.h>
#include <cstring>

#include "card/records/kav_card_fields.h"
#include "core/state/kav_global.h"
#include "tests/card/fake_qdv.h"

namespace kav {
namespace {

class KeyCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        gKeyCache = {};
        std::strcpy(gAdminId, "ZURIV001");
        std::strcpy(gAdminPassword, "pass0001");
    }
    test::ScopedFakeQdv qdv;
};

TEST_F(KeyCache, KeysAreMadeOncePerSubcode)
{
    TKavKeyEntry a{};
    TKavKeyEntry b{};
    TKavKeyEntry c{};
    TKavResult result;
    ASSERT_TRUE(GetCachedAreaKey("SUB00001", a, result));
    ASSERT_TRUE(GetCachedAreaKey("SUB00001", b, result));
    EXPECT_EQ(qdv.state.Count("KavQdvDataKeyCreate"), 1);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    ASSERT_TRUE(GetCachedAreaKey("SUB00002", c, result));
    EXPECT_EQ(qdv.state.Count("KavQdvDataKeyCreate"), 2);
    EXPECT_NE(std::memcmp(a.keys, c.keys, sizeof a.keys), 0);
    EXPECT_EQ(FieldText(c.keyName), "SUB00002");
    EXPECT_EQ(gKeyCache.count, 2);

    // The default name (no subcode) is cached like any other.
    ASSERT_TRUE(GetCachedAreaKey("", a, result));
    ASSERT_TRUE(GetCachedAreaKey("", b, result));
    EXPECT_EQ(qdv.state.Count("KavQdvDataKeyCreate"), 3);
}

TEST_F(KeyCache, EleventhNameTakesTheTenthPlaceAndFailuresAreNotCached)
{
    TKavKeyEntry entry{};
    TKavResult result;
    for (int i = 0; i < 11; ++i) {
        ASSERT_TRUE(GetCachedAreaKey(QByteArray("NAME") + QByteArray::number(i), entry, result));
    }
    EXPECT_EQ(gKeyCache.count, 10);
    EXPECT_EQ(FieldText(gKeyCache.entries[9].keyName), "NAME10");
    EXPECT_EQ(FieldText(gKeyCache.entries[8].keyName), "NAME8");
    ASSERT_TRUE(GetCachedAreaKey("NAME0", entry, result));
    EXPECT_EQ(qdv.state.Count("KavQdvDataKeyCreate"), 11);

    qdv.state.FailOn("KavQdvDataKeyCreate", 12, "0131");
    EXPECT_FALSE(GetCachedAreaKey("OTHER", entry, result));
    EXPECT_EQ(result.Kind, kKindQdv);
    EXPECT_EQ(FieldText(gKeyCache.entries[9].keyName), "NAME10");
    ASSERT_TRUE(GetCachedAreaKey("OTHER", entry, result));
    EXPECT_EQ(qdv.state.Count("KavQdvDataKeyCreate"), 13);
}

}  // namespace
}  // namespace kav
