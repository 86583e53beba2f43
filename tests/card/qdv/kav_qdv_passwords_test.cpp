#include "card/qdv/kav_qdv_passwords.h"

#include <gtest/gtest.h>

#include "tests/card/fake_qdv.h"

namespace kav {
namespace {

TEST(PasswordClasses, AdjustmentByDominantClass)
{
    const struct {
        const char* name;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        // 7 upper-case letters: the 2nd becomes lower case, the 4th a digit,
        // the 6th a symbol; the 3rd (upper case already) stays.
        {"upper dominant", "ABCDEFGHIJKLMNOPQRSTUVWX", "AqC6E+GHIJKLMNOPQRSTUVWX"},
        {"lower dominant: 2nd kept", "abcdefghijklmnopqrstuvwx", "abR4e/ghijklmnopqrstuvwx"},
        {"digit dominant: 4th kept", "0123456789012345678901==", "0qR34/6789012345678901=="},
        {"no class reaches 7", "Ab1+Cd2/Ef3+Gh4/Ij5+KKKKKKK", "Ab1+Cd2/Ef3+Gh4/Ij5+KKKKKKK"},
        // the first class to reach 7 wins even when another follows
        {"first to 7 wins", "aaaaaaAAAAAAAaaaaaaa", "aaaaaaAfA7A+Aaaaaaaa"},
        {"shorter than 20", "AB", "AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AdjustPasswordClasses(c.in), c.out);
    }
}

TEST(PasswordClasses, UpperCaseFoldsAsciiOnlyAndNeverTrailBytes)
{
    // "ｙ" is not in code page 932's single bytes; 0x83 0x61 is katakana "ャ" whose trail byte is 'a'.
    EXPECT_EQ(UpperAnsi("yamada"), "YAMADA");
    EXPECT_EQ(UpperAnsi(QByteArray("\x83\x61"
                                   "a",
                                   3)),
              QByteArray("\x83\x61"
                         "A",
                         3));
}

TEST(LogonPassword, ExtensionCodeOfFiveBytesFailsBeforeTheQdv)
{
    test::ScopedFakeQdv qdv;
    TKavResult result;
    char out40[15] = {};
    char out50[21] = {};
    EXPECT_EQ(MakeLogonPassword40("ZURIV001", "pass0001", "yamada", QByteArrayView("12345"), out40, result),
              kKindCheck | 0x8058);
    EXPECT_EQ(result, (TKavResult{kKindCheck, 0x8058, 0x06000001}));
    EXPECT_EQ(MakeLogonPassword50("ZURIV001", "pass0001", "yamada", QByteArrayView("12345"), out50, result),
              kKindCheck | 0x8058);
    EXPECT_TRUE(qdv.state.journal.empty());
    QString message;
    GetErrorMessage(result, message);
    EXPECT_TRUE(message.startsWith("拡張コードが不正です。"));
}

TEST(LogonPassword, UserNameCaseMakesNoDifference)
{
    test::ScopedFakeQdv lower;
    TKavResult result;
    char out40[15] = {};
    char out50[21] = {};
    (void)MakeLogonPassword40("ZURIV001", "pass0001", "yamada", std::nullopt, out40, result);
    (void)MakeLogonPassword50("ZURIV001", "pass0001", "yamada", QByteArrayView("X1"), out50, result);
    const auto lowerInputs = lower.state.dataKeyInputs;
    test::ScopedFakeQdv upper;
    (void)MakeLogonPassword40("ZURIV001", "pass0001", "YAMADA", std::nullopt, out40, result);
    (void)MakeLogonPassword50("ZURIV001", "pass0001", "YAMADA", QByteArrayView("X1"), out50, result);
    EXPECT_EQ(upper.state.dataKeyInputs, lowerInputs);
    EXPECT_EQ(lowerInputs.size(), 7u);
}

TEST(LogonPassword, Format40BlocksUserNameTagAndExtensionCode)
{
    test::ScopedFakeQdv qdv;
    TKavResult result;
    char out[15] = {};
    (void)MakeLogonPassword40("ZURIV001", "pass0001", "yamada", QByteArrayView("AB"), out, result);
    ASSERT_GE(qdv.state.dataKeyInputs.size(), 4u);
    EXPECT_EQ(qdv.state.dataKeyInputs[0], std::make_pair(QByteArray("YAMADA  "), QByteArray("        ")));
    EXPECT_EQ(qdv.state.dataKeyInputs[1].first, QByteArray("    WUPO"));
    EXPECT_EQ(qdv.state.dataKeyInputs[2].first, QByteArray("AB\0\0\0\0\0\0", 8));
    EXPECT_EQ(qdv.state.dataKeyInputs[3], std::make_pair(QByteArray("QOVELTAP"), QByteArray("QOVELTAP")));

    qdv.state.dataKeyInputs.clear();
    (void)MakeLogonPassword40("ZURIV001", "pass0001", "yamada", QByteArrayView(""), out, result);
    EXPECT_EQ(qdv.state.dataKeyInputs.size(), 3u);  // an empty code is not used
}

TEST(LogonPassword, Format50BlocksAndStepLocations)
{
    test::ScopedFakeQdv qdv;
    TKavResult result;
    char out[21] = {};
    (void)MakeLogonPassword50("ZURIV001", "pass0001", "yamada", QByteArrayView("AB"), out, result);
    ASSERT_GE(qdv.state.dataKeyInputs.size(), 2u);
    EXPECT_EQ(qdv.state.dataKeyInputs[0], std::make_pair(QByteArray("AB\0\0YAMA", 8), QByteArray("DA      ")));
    EXPECT_EQ(qdv.state.dataKeyInputs[1], std::make_pair(QByteArray("AB\0\0YAMA", 8), QByteArray("        ")));

    for (int step = 1; step <= 4; ++step) {
        test::ScopedFakeQdv failing;
        failing.state.FailOn("KavQdvDataKeyCreate", step, "2015");
        EXPECT_EQ(MakeLogonPassword50("ZURIV001", "pass0001", "yamada", std::nullopt, out, result), kKindQdv | 0x2015);
        EXPECT_EQ(result.Location, 0x06000001u + std::uint32_t(step));
        EXPECT_EQ(failing.state.Count("KavQdvDataKeyCreate"), step);
    }
}

TEST(EmergencyPass, ModeFlagChoosesTheProcedureAndFailuresAreQdvKind)
{
    test::ScopedFakeQdv qdv;
    TKavResult result;
    char out[22] = {};
    EXPECT_EQ(MakeEmergencyPass("12312024", "", out, "winpass", true, result), 0u);
    EXPECT_EQ(MakeEmergencyPass20("12312024", "", out, "winpass", true, result), 0u);
    EXPECT_EQ(MakeEmergencyPass("12312024", "taro", out, "winpass", false, result), 0u);
    EXPECT_EQ(qdv.state.journal,
              (std::vector<std::string>{"KavQloMakeEmergencyPassVorda", "KavQloMakeEmergencyPassVorda20Length",
                                        "KavQloMakeEmergencyPassVordaOther"}));

    // An empty logon user name goes as none, and gives another password than a named one.
    const QByteArray named(out);
    ASSERT_EQ(MakeEmergencyPass20("12312024", "", out, "winpass", false, result), 0u);
    EXPECT_NE(QByteArray(out), named);

    qdv.state.emergencyStatus = 0x31;
    EXPECT_EQ(MakeEmergencyPass("12312024", "", out, "winpass", true, result), kKindQdv | 0x31);
    EXPECT_EQ(result, (TKavResult{kKindQdv, 0x31, 0x08010107}));
}

}  // namespace
}  // namespace kav
