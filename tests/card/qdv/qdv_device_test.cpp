// The QDV operations against the simulated QDV of the device folder: what
// the engine relies on from the real device (one value per device, inverse
// ciphers, the statuses of a wrong ID or password) and the lengths of what
// the crypto library encodes.
#include <gtest/gtest.h>
#include <QFile>

#include <cstring>

#include "card/qdv/kav_qdv.h"
#include "card/qdv/kav_qdv_passwords.h"
#include "card/qdv/kav_remote_id.h"
#include "card/qdv/startup_login.h"
#include "core/state/card_system_config.h"
#include "core/state/kav_global.h"
#include "core/binding/kav_lib.h"
#include "devices/kav_sim_control.h"
#include "tests/support/test_support.h"

namespace kav {
namespace {

constexpr char kBase64Chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

class SimulatedQdv : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(KavSimInitQdv("12345"), KAV_SIM_OK);
        ASSERT_EQ(KavSimAddAdmin("ZURIV001", "pass0001"), KAV_SIM_OK);
        ASSERT_EQ(KavSimAddAdmin("ZURIV002", "other02"), KAV_SIM_OK);
        ASSERT_TRUE(LoadKavDll("KAVQDV32.DLL"));
        ASSERT_TRUE(LoadKavDll("KAVVUDGR.DLL"));
    }
    void TearDown() override
    {
        FreeKavDll("KAVVUDGR.DLL");
        FreeKavDll("KAVQDV32.DLL");
    }

    // Calls of a procedure in the device's journal.
    int Calls(const char* procedure) const
    {
        KavSimFlushJournal();
        QFile journal(world.File("devices/journal.log"));
        if (!journal.open(QIODevice::ReadOnly)) {
            return 0;
        }
        int count = 0;
        const QByteArray needle = QByteArray(" ") + procedure + " ";
        while (!journal.atEnd()) {
            count += journal.readLine().contains(needle) ? 1 : 0;
        }
        return count;
    }

    struct Login {
        std::uint32_t rc;
        TKavResult result;
        QByteArray qdvNo;
        QByteArray key;
    };
    static Login Check(const QByteArray& id, const QByteArray& password)
    {
        char number[6] = {};
        char key[8] = {};
        Login out{};
        out.rc = QdvCheckBAdmin(id, password, number, key, out.result);
        out.qdvNo = number;
        out.key = QByteArray(key, 8);
        return out;
    }

    test::TempWorld world;
};

TEST_F(SimulatedQdv, CheckBAdminGivesTheDevicesNumberAndOneStartupValue)
{
    const Login a = Check("ZURIV001", "pass0001");
    ASSERT_EQ(a.rc, 0u);
    EXPECT_EQ(a.qdvNo, "12345");
    EXPECT_NE(a.key, QByteArray(8, '\0'));
    const Login b = Check("ZURIV002", "other02");
    ASSERT_EQ(b.rc, 0u);
    EXPECT_EQ(b.key, a.key);
}

TEST_F(SimulatedQdv, CheckBAdminFailures)
{
    EXPECT_EQ(Check("ZURIV999", "pass0001").result, (TKavResult{kKindQdv, 0x14, 0x03010104}));
    EXPECT_EQ(Check("ZURIV001", "wrong").result, (TKavResult{kKindQdv, 0x15, 0x03010104}));

    // Own checks never reach the device.
    const int before = Calls("KavQdvCheckOperatorPassword");
    ASSERT_EQ(before, 2);
    EXPECT_EQ(Check("ZURIV0012", "pass0001").result, (TKavResult{kKindCheck, 0x8001, 0x03000001}));
    EXPECT_EQ(Check("ZURIV001", "pass0001abc").result, (TKavResult{kKindCheck, 0x8001, 0x03000001}));
    EXPECT_EQ(Check("XZURIV01", "pass0001").result, (TKavResult{kKindCheck, 2, 0x03010103}));
    EXPECT_EQ(Calls("KavQdvCheckOperatorPassword"), before);

    ASSERT_EQ(KavSimInject("KavQdvDataKeyCreate", 1, "0009"), KAV_SIM_OK);
    EXPECT_EQ(Check("ZURIV001", "pass0001").result, (TKavResult{kKindQdv, 9, 0x03010105}));
    ASSERT_EQ(KavSimInject("KavQdvCipherDataQdvKey", 1, "0009"), KAV_SIM_OK);
    EXPECT_EQ(Check("ZURIV001", "pass0001").result, (TKavResult{kKindQdv, 9, 0x03010106}));

    ASSERT_EQ(KavSimSetQdvReady(0), KAV_SIM_OK);
    EXPECT_EQ(Check("ZURIV001", "pass0001").result, (TKavResult{kKindCheck, 1, 0x03010100}));
}

TEST_F(SimulatedQdv, LoginFocusFollowsTheDevicesStatuses)
{
    LoginOutcome out = RunStartupLogin("ZURIV777", "pass0001");
    EXPECT_EQ(out.focus, LoginFocus::Id);
    out = RunStartupLogin("ZURIV001", "pass9999");
    EXPECT_EQ(out.focus, LoginFocus::Password);
    EXPECT_TRUE(out.error.startsWith("パスワードが正しくありません。"));
    EXPECT_EQ(QByteArray(gQdvNo), "");
    out = RunStartupLogin("ZURIV001", "pass0001");
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(QByteArray(gQdvNo), "12345");
    EXPECT_EQ(QByteArray(gAdminId), "ZURIV001");
    EXPECT_EQ(QByteArray(gAdminPassword), "pass0001");
}

TEST_F(SimulatedQdv, CardKeysDependOnTheNameNotOnTheAdministrator)
{
    TKavKeyEntry a;
    TKavKeyEntry b;
    TKavKeyEntry other;
    TKavResult result;
    ASSERT_EQ(QdvMakeCardKey("ZURIV001", "pass0001", QByteArrayView("SUB1"), a, result), 0u);
    ASSERT_EQ(QdvMakeCardKey("ZURIV002", "other02", QByteArrayView("SUB1"), b, result), 0u);
    ASSERT_EQ(QdvMakeCardKey("ZURIV001", "pass0001", std::nullopt, other, result), 0u);
    EXPECT_EQ(std::memcmp(a.keys, b.keys, sizeof a.keys), 0);
    EXPECT_NE(std::memcmp(a.keys, other.keys, sizeof a.keys), 0);
}

TEST_F(SimulatedQdv, WindowsPasswordsHaveTheirLengthsAndIgnoreTheNamesCase)
{
    TKavResult result;
    char p40a[15] = {};
    char p40b[15] = {};
    char p50a[21] = {};
    char p50b[21] = {};
    ASSERT_EQ(MakeLogonPassword40("ZURIV001", "pass0001", "yamada", std::nullopt, p40a, result), 0u);
    ASSERT_EQ(MakeLogonPassword40("ZURIV002", "other02", "YAMADA", std::nullopt, p40b, result), 0u);
    ASSERT_EQ(MakeLogonPassword50("ZURIV001", "pass0001", "yamada", std::nullopt, p50a, result), 0u);
    ASSERT_EQ(MakeLogonPassword50("ZURIV001", "pass0001", "YAMADA", std::nullopt, p50b, result), 0u);
    EXPECT_STREQ(p40a, p40b);
    EXPECT_STREQ(p50a, p50b);
    EXPECT_EQ(std::strlen(p40a), 14u);
    EXPECT_EQ(std::strlen(p50a), 20u);
    EXPECT_EQ(QByteArray(p40a).indexOf('='), -1);
    for (const char c : QByteArray(p50a)) {
        EXPECT_NE(std::strchr(kBase64Chars, c), nullptr) << c;
    }

    char withCode[15] = {};
    ASSERT_EQ(MakeLogonPassword40("ZURIV001", "pass0001", "yamada", QByteArrayView("0001"), withCode, result), 0u);
    EXPECT_STRNE(withCode, p40a);
    char suzuki[21] = {};
    ASSERT_EQ(MakeLogonPassword50("ZURIV001", "pass0001", "suzuki", std::nullopt, suzuki, result), 0u);
    EXPECT_STRNE(suzuki, p50a);
}

TEST_F(SimulatedQdv, RegistrationRecordDeciphersToItsFields)
{
    // The full name "山田 太郎" in code page 932.
    const QByteArray fullName = QByteArray("\x8e\x52\x93\x63\x20\x91\xbe\x98\x59", 9);
    const LogonRegistration sjisRow{"yamada", "CORP", fullName, "", "Pw0123456789AB"};
    std::array<std::uint8_t, 150> block150{};
    std::array<std::uint8_t, 156> block156{};
    TKavResult result;
    ASSERT_EQ(EncryptKey8Block150(sjisRow, block150, result), 0u);
    ASSERT_EQ(EncryptKey8Block156(sjisRow, block156, result), 0u);

    const QByteArray& key = CardSystem().RegistrationFileKey;
    const auto* k = reinterpret_cast<const std::uint8_t*>(key.constData());
    std::array<std::uint8_t, 150> plain150{};
    std::array<std::uint8_t, 156> plain156{};
    ASSERT_EQ(::KavDecryptKey8Data(k, 150, block150.data(), plain150.data(), 1, 0), 0);
    ASSERT_EQ(::KavDecryptKey8Data(k, 156, block156.data(), plain156.data(), 1, 0), 0);
    const auto text = [](const auto& plain, int offset) {
        return QByteArray(reinterpret_cast<const char*>(plain.data() + offset));
    };
    EXPECT_NE(std::memcmp(block150.data(), plain150.data(), 150), 0);
    EXPECT_EQ(text(plain150, 0), "CORP");
    EXPECT_EQ(text(plain150, 16), "yamada");
    EXPECT_EQ(text(plain150, 37), "Pw0123456789AB");
    EXPECT_EQ(text(plain150, 52), fullName);
    EXPECT_EQ(text(plain156, 37), "Pw0123456789AB");
    EXPECT_EQ(text(plain156, 58), fullName);
    EXPECT_EQ(text(plain156, 107), "");
}

TEST_F(SimulatedQdv, RemoteIdRoundTripOnTheDevice)
{
    QString key;
    QString id;
    QString message;
    ASSERT_TRUE(CipherRemoteId("00112233AABBCCDD", key, message)) << message.toStdString();
    EXPECT_EQ(key.size(), 16);
    EXPECT_NE(key, "00112233AABBCCDD");
    ASSERT_TRUE(DecipherRemoteId(key, id, message));
    EXPECT_EQ(id, "00112233AABBCCDD");

    ASSERT_EQ(KavSimInject("KavQdvNewDecipherDataAnyKey", 1, "0098"), KAV_SIM_OK);
    EXPECT_FALSE(DecipherRemoteId(key, id, message));
    EXPECT_EQ(message, "マスターキーが未設定です。\r\n\r\nエラー番号 [ KV : 98 : 0 ]");
}

TEST_F(SimulatedQdv, EmergencyPasswordsForBothFormats)
{
    char a[22] = {};
    char b[22] = {};
    TKavResult result;
    ASSERT_EQ(MakeEmergencyPass("12312024", "", a, "Pw0123456789AB", true, result), 0u);
    ASSERT_EQ(MakeEmergencyPass20("12312024", "", b, "Pw0123456789ABCDEFGH", true, result), 0u);
    EXPECT_GT(std::strlen(a), 0u);
    EXPECT_GT(std::strlen(b), 0u);
    char again[22] = {};
    ASSERT_EQ(MakeEmergencyPass("12312024", "", again, "Pw0123456789AB", true, result), 0u);
    EXPECT_STREQ(a, again);
    ASSERT_EQ(MakeEmergencyPass("12312024", "yamada", again, "Pw0123456789AB", false, result), 0u);
    EXPECT_EQ(Calls("KavQloMakeEmergencyPassVordaOther"), 1);
}

}  // namespace
}  // namespace kav
