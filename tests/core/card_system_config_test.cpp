#include "core/state/card_system_config.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "tests/support/test_support.h"

namespace kav {
namespace {

TEST(CardSystemConfig, DefaultsAreTheCardSystemsValues)
{
    test::TempWorld world;  // no registry file at all
    const CardSystemConfig c = LoadCardSystemConfig();
    EXPECT_EQ(c.StartupKeyLabel, "ZV_M_OB8");
    EXPECT_EQ(c.PasswordTag, "WUPO");
    EXPECT_EQ(c.PasswordKeyName, "QOVELTAP");
    EXPECT_EQ(c.RemoteKeyName, "SsmtasET");
    EXPECT_EQ(c.RegistrationFileKey, QByteArray::fromHex("3e91c04d7a62f815"));
    EXPECT_EQ(c.FactoryIssuerPassword, "QX-PR-MT");
    EXPECT_EQ(c.FactoryOwnerPassword, "QX-PR-WB");
    EXPECT_EQ(c.DataKeyLabel, "QWMTX_P7");
    EXPECT_EQ(c.DataKeyName, "K_PLN_93");
    EXPECT_EQ(c.KeyFileLabel, "QURVNOB5");
    EXPECT_EQ(c.RemoteCheckKey, "TOVBELQE");
    EXPECT_EQ(c.BackupCredentialKey, "WEMNASDO");
}

TEST(CardSystemConfig, RegistryOverridesOfTheRightFormReplaceDefaultsOthersAreIgnored)
{
    test::TempWorld world;
    platform::RegistryKey key;
    ASSERT_TRUE(platform::Registry().CreateKey(kCardSystemKey, platform::kKeyWrite, &key).Ok());
    ASSERT_TRUE(key.WriteString("StartupKeyLabel", "AB_CD_12").Ok());
    ASSERT_TRUE(key.WriteString("RegistrationFileKey", "00112233445566FF").Ok());
    ASSERT_TRUE(key.WriteString("PasswordTag", "TOOLONG").Ok());              // wrong length
    ASSERT_TRUE(key.WriteString("RemoteKeyName", "ｱｲｳｴｵｶｷｸ").Ok());           // not ASCII
    ASSERT_TRUE(key.WriteString("FactoryOwnerPassword", "AB CD EF").Ok());    // blank inside
    ASSERT_TRUE(key.WriteString("DataKeyName", "").Ok());                     // empty
    ASSERT_TRUE(key.WriteString("RemoteCheckKey", "0011223344556677").Ok());  // a text key, not hex
    ASSERT_TRUE(key.WriteDword("KeyFileLabel", 5).Ok());                      // not a string

    const CardSystemConfig c = LoadCardSystemConfig();
    EXPECT_EQ(c.StartupKeyLabel, "AB_CD_12");
    EXPECT_EQ(c.RegistrationFileKey, QByteArray::fromHex("00112233445566ff"));
    EXPECT_EQ(c.PasswordTag, "WUPO");
    EXPECT_EQ(c.RemoteKeyName, "SsmtasET");
    EXPECT_EQ(c.FactoryOwnerPassword, "QX-PR-WB");
    EXPECT_EQ(c.DataKeyName, "K_PLN_93");
    EXPECT_EQ(c.RemoteCheckKey, "TOVBELQE");
    EXPECT_EQ(c.KeyFileLabel, "QURVNOB5");

    ASSERT_TRUE(key.WriteString("RegistrationFileKey", "00112233445566zz").Ok());
    EXPECT_EQ(LoadCardSystemConfig().RegistrationFileKey, QByteArray::fromHex("3e91c04d7a62f815"));

    ReloadCardSystemConfig();
    EXPECT_EQ(CardSystem().StartupKeyLabel, "AB_CD_12");
    ASSERT_TRUE(platform::Registry().DeleteKey(kCardSystemKey).Ok());
    ReloadCardSystemConfig();  // later tests of this program see the defaults
    EXPECT_EQ(CardSystem().StartupKeyLabel, "ZV_M_OB8");
}

}  // namespace
}  // namespace kav
