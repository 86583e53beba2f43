#include "card/qdv/kav_remote_id.h"

#include <gtest/gtest.h>

#include "tests/card/fake_qdv.h"

namespace kav {
namespace {

TEST(RemoteId, RoundTripInUpperCaseHex)
{
    test::ScopedFakeQdv qdv;
    QString key;
    QString id;
    QString message;
    ASSERT_TRUE(CipherRemoteId("0123456789abcdef", key, message));
    EXPECT_EQ(key.size(), 16);
    EXPECT_EQ(key, key.toUpper());
    EXPECT_NE(key, "0123456789ABCDEF");
    ASSERT_TRUE(DecipherRemoteId(key, id, message));
    EXPECT_EQ(id, "0123456789ABCDEF");
    EXPECT_TRUE(message.isEmpty());
}

TEST(RemoteId, RefusesTextThatIsNotSixteenHexDigitsWithoutCallingTheQdv)
{
    test::ScopedFakeQdv qdv;
    const QString bad[] = {"",
                           "0123456789ABCDE",
                           "0123456789ABCDEF0",
                           "0123456789ABCDEG",
                           " 123456789ABCDEF",
                           "０１２３４５６７８９ＡＢＣＤＥＦ"};
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        QString out = "kept";
        QString message;
        EXPECT_FALSE(CipherRemoteId(text, out, message));
        EXPECT_EQ(message, "リモートIDが不正です。");
        EXPECT_FALSE(DecipherRemoteId(text, out, message));
        EXPECT_EQ(message, "リモート更新キーが不正です。");
        EXPECT_EQ(out, "kept");
    }
    EXPECT_TRUE(qdv.state.journal.empty());
}

TEST(RemoteId, QdvFailureGivesTheQdvMessageOfTheStatusLastDigits)
{
    test::ScopedFakeQdv qdv;
    qdv.state.FailOn("KavQdvNewCipherDataAnyKey", 1, "2098");
    QString key;
    QString message;
    EXPECT_FALSE(CipherRemoteId("0123456789ABCDEF", key, message));
    EXPECT_EQ(message, "マスターキーが未設定です。\r\n\r\nエラー番号 [ KV : 98 : 0 ]");
}

}  // namespace
}  // namespace kav
