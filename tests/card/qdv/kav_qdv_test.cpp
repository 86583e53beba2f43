#include "card/qdv/kav_qdv.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/state/kav_global.h"
#include "tests/card/fake_qdv.h"
#include "tests/support/packed_field.h"

namespace kav {
namespace {

struct CheckOut {
    std::uint32_t rc = 0;
    TKavResult result;
    char qdvNo[6] = {'x', 'x', 'x', 'x', 'x', 'x'};
    char key[8] = {};
};

CheckOut Check(const QByteArray& id, const QByteArray& password)
{
    CheckOut out;
    out.rc = QdvCheckBAdmin(id, password, std::span<char, 6>(out.qdvNo), std::span<char, 8>(out.key), out.result);
    return out;
}

TEST(QdvCheckBAdmin, SucceedsWithQdvNumberAndStartupValue)
{
    test::ScopedFakeQdv qdv;
    const CheckOut a = Check("ZURIV001", "pass0001");
    EXPECT_EQ(a.rc, 0u);
    EXPECT_EQ(a.result, TKavResult{});
    EXPECT_EQ(QByteArray(a.qdvNo), "Q0042");
    EXPECT_NE(QByteArray(a.key, 8), QByteArray(8, '\0'));
    EXPECT_EQ(qdv.state.journal, (std::vector<std::string>{"sios", "KavQdvCheckOperatorPassword", "KavQdvDataKeyCreate",
                                                           "KavQdvCipherDataQdvKey"}));
    // The value depends on the device only, not on which B administrator asks.
    qdv.state.admins["ZURIV002"] = "other";
    const CheckOut b = Check("ZURIV002", "other");
    EXPECT_EQ(QByteArray(b.key, 8), QByteArray(a.key, 8));
}

struct CheckCase {
    const char* name;
    QByteArray id;
    QByteArray password;
    std::uint32_t kind;
    std::uint32_t code;
    std::uint32_t location;
    std::vector<std::string> journal;  // calls made before the failure
};

TEST(QdvCheckBAdmin, OwnChecksAndQdvFailuresGiveTheirLocations)
{
    const std::vector<std::string> none;
    const std::vector<std::string> statusOnly{"sios"};
    const std::vector<std::string> checked{"sios", "KavQdvCheckOperatorPassword"};
    const CheckCase cases[] = {
        {"ID of 9 bytes", "ZURIV0012", "pass0001", kKindCheck, 0x8001, 0x03000001, none},
        {"password of 11 bytes", "ZURIV001", "pass0001abc", kKindCheck, 0x8001, 0x03000001, none},
        {"empty ID", "", "pass0001", kKindCheck, 0x8001, 0x03000001, none},
        {"empty password", "ZURIV001", "", kKindCheck, 0x8001, 0x03000001, none},
        {"prefix not at the start", "AZURIV01", "pass0001", kKindCheck, 2, 0x03010103, statusOnly},
        {"prefix in lower case", "zuriv001", "pass0001", kKindCheck, 2, 0x03010103, statusOnly},
        {"unknown ID", "ZURIV999", "pass0001", kKindQdv, 0x14, 0x03010104, checked},
        {"wrong password", "ZURIV001", "wrong", kKindQdv, 0x15, 0x03010104, checked},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedFakeQdv qdv;
        const CheckOut out = Check(c.id, c.password);
        EXPECT_EQ(out.result, (TKavResult{c.kind, c.code, c.location}));
        EXPECT_EQ(gResult, out.result);
        EXPECT_EQ(out.rc, c.kind | c.code);
        EXPECT_EQ(qdv.state.journal, c.journal);
        EXPECT_EQ(out.qdvNo[0], 'x');  // outputs untouched
    }
}

TEST(QdvCheckBAdmin, StatusAndKeyStepFailuresKeepTheirCodes)
{
    {
        test::ScopedFakeQdv qdv;
        qdv.state.ready = false;
        EXPECT_EQ(Check("ZURIV001", "pass0001").result, (TKavResult{kKindCheck, 1, 0x03010100}));
    }
    {
        test::ScopedFakeQdv qdv;
        std::memcpy(qdv.state.siosError, "2A", 2);
        EXPECT_EQ(Check("ZURIV001", "pass0001").result, (TKavResult{kKindQdv, 0x2A, 0x03010100}));
    }
    {
        test::ScopedFakeQdv qdv;
        qdv.state.FailOn("KavQdvDataKeyCreate", 1, "2098");
        EXPECT_EQ(Check("ZURIV001", "pass0001").result, (TKavResult{kKindQdv, 0x2098, 0x03010105}));
    }
    {
        test::ScopedFakeQdv qdv;
        qdv.state.FailOn("KavQdvCipherDataQdvKey", 1, "0009");
        const CheckOut out = Check("ZURIV001", "pass0001");
        EXPECT_EQ(out.result, (TKavResult{kKindQdv, 9, 0x03010106}));
        QString message;
        GetErrorMessage(out.result, message);
        EXPECT_EQ(message, "QDVタイムアウトです。\r\n\r\nエラー番号 [ KV : 09 : 3010106 ]");
    }
}

TEST(QdvGetStatus, ReadyNotReadyAndDeviceError)
{
    test::ScopedFakeQdv qdv;
    std::uint8_t ready = 0;
    TKavResult result{1, 2, 3};
    EXPECT_EQ(QdvGetStatus(ready, result), 0u);
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(result, TKavResult{});

    qdv.state.ready = false;
    ready = 0;
    EXPECT_EQ(QdvGetStatus(ready, result), kKindCheck | 1);
    EXPECT_EQ(result, (TKavResult{kKindCheck, 1, 0x02000002}));
    EXPECT_EQ(ready, 0);

    std::memcpy(qdv.state.siosError, "08", 2);
    EXPECT_EQ(QdvGetStatus(ready, result), kKindQdv | 8);
    EXPECT_EQ(result, (TKavResult{kKindQdv, 8, 0x02000001}));
}

TEST(QdvMakeCardKey, MakesNineKeysUnderTheNameOrTheDefaultNameField)
{
    test::ScopedFakeQdv qdv;
    TKavKeyEntry named;
    std::memset(&named, 0x55, sizeof named);
    TKavResult result;
    ASSERT_EQ(QdvMakeCardKey("ZURIV001", "pass0001", QByteArrayView("SUB1"), named, result), 0u);
    EXPECT_EQ(qdv.state.Count("KavQdvCipherDataQdvKey"), 9);
    EXPECT_EQ(qdv.state.dataKeyInputs.back(), std::make_pair(QByteArray("ZV_M_OB8"), QByteArray("SUB1    ")));
    EXPECT_STREQ(named.keyName, "SUB1");
    for (int k = 0; k < kSharedKeyCount; ++k) {
        EXPECT_EQ(test::ByValue(named.keyFlags[k]), 0);
    }
    EXPECT_NE(QByteArray(reinterpret_cast<char*>(named.keys[0]), 8),
              QByteArray(reinterpret_cast<char*>(named.keys[1]), 8));

    TKavKeyEntry unnamed;
    ASSERT_EQ(QdvMakeCardKey("ZURIV001", "pass0001", std::nullopt, unnamed, result), 0u);
    EXPECT_EQ(qdv.state.dataKeyInputs.back().second, QByteArray("Z\0V\0_\0M\0", 8));
    EXPECT_STREQ(unnamed.keyName, "");
    EXPECT_NE(std::memcmp(unnamed.keys, named.keys, sizeof named.keys), 0);

    TKavKeyEntry again;
    ASSERT_EQ(QdvMakeCardKey("ZURIV001", "pass0001", QByteArrayView("SUB1"), again, result), 0u);
    EXPECT_EQ(std::memcmp(again.keys, named.keys, sizeof named.keys), 0);
}

TEST(QdvMakeCardKey, NameLengthAndStepFailures)
{
    test::ScopedFakeQdv qdv;
    TKavKeyEntry entry;
    TKavResult result;
    EXPECT_EQ(QdvMakeCardKey("ZURIV001", "pass0001", QByteArrayView("123456789"), entry, result), kKindCheck | 0x8057);
    EXPECT_EQ(result, (TKavResult{kKindCheck, 0x8057, 0x05000001}));
    EXPECT_EQ(QdvMakeCardKey("ZURIV001", "pass0001", QByteArrayView(""), entry, result), kKindCheck | 0x8057);
    EXPECT_TRUE(qdv.state.journal.empty());

    // Only the last two digits of the status identify the QDV status.
    qdv.state.FailOn("KavQdvDataKeyCreate", 1, "2098");
    (void)QdvMakeCardKey("ZURIV001", "pass0001", QByteArrayView("12345678"), entry, result);
    EXPECT_EQ(result, (TKavResult{kKindQdv, 0x98, 0x05000002}));

    qdv.state.FailOn("KavQdvCipherDataQdvKey", 5, "3011");
    (void)QdvMakeCardKey("ZURIV001", "pass0001", QByteArrayView("12345678"), entry, result);
    EXPECT_EQ(result, (TKavResult{kKindQdv, 0x11, 0x05000003}));
    EXPECT_EQ(qdv.state.Count("KavQdvCipherDataQdvKey"), 5);
}

TEST(QdvMakeCardKeys, PersonalKeyBOnlyForTwoStageAreas)
{
    test::ScopedFakeQdv qdv;
    TKavResult result;
    std::array<std::uint8_t, 16> single{};
    std::array<std::uint8_t, 16> twoStage{};
    gStdPersonalKey = {false, true, false, false};
    ASSERT_EQ(QdvMakeCardKeys("ZURIV001", "pass0001", "OP01", single, result, 0), 0u);
    EXPECT_EQ(qdv.state.Count("KavQdvCipherDataQdvKey"), 1);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(single.data()), 8), QByteArray(8, '\0'));
    EXPECT_NE(QByteArray(reinterpret_cast<char*>(single.data() + 8), 8), QByteArray(8, '\0'));

    ASSERT_EQ(QdvMakeCardKeys("ZURIV001", "pass0001", "OP01", twoStage, result, 1), 0u);
    EXPECT_EQ(qdv.state.Count("KavQdvCipherDataQdvKey"), 3);
    EXPECT_NE(QByteArray(reinterpret_cast<char*>(twoStage.data()), 8), QByteArray(8, '\0'));
    EXPECT_NE(std::memcmp(twoStage.data() + 8, single.data() + 8, 8), 0);

    const struct {
        const char* procedure;
        int nth;
        std::uint32_t location;
    } failures[] = {{"KavQdvDataKeyCreate", 1, 0x04000001},
                    {"KavQdvCipherDataQdvKey", 1, 0x04000002},
                    {"KavQdvCipherDataQdvKey", 2, 0x04000003}};
    for (const auto& f : failures) {
        test::ScopedFakeQdv failing;
        failing.state.FailOn(f.procedure, f.nth, "0080");
        EXPECT_EQ(QdvMakeCardKeys("ZURIV001", "pass0001", "OP01", twoStage, result, 1), kKindQdv | 0x80);
        EXPECT_EQ(result.Location, f.location);
    }
    gStdPersonalKey = {};
}

}  // namespace
}  // namespace kav
