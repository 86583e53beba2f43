#include "core/text/text_encoding.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

QByteArray Bytes(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes) {
        out.append(static_cast<char>(b));
    }
    return out;
}

// CR LF after a sample keeps its decisive bytes away from the end of the
// window, which the scan leaves unexamined.
const QByteArray kTail = "\r\n";

TEST(DetectBufferEncodingTest, FirstDecisiveByteWins)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        int expected;
    } cases[] = {
        {"empty", QByteArray(), 0},
        {"UTF-16LE mark needs three bytes", Bytes({0xFF, 0xFE}), 1252},
        {"UTF-16LE mark", Bytes({0xFF, 0xFE, 0x41}), 1200},
        {"UTF-16BE mark", Bytes({0xFE, 0xFF, 0x00}), 1201},
        {"UTF-8 mark needs four bytes", Bytes({0xEF, 0xBB, 0xBF}), 2},
        {"UTF-8 mark", Bytes({0xEF, 0xBB, 0xBF, 0x41}), 65001},
        {"ASCII", "name,mail\r\nyamada,y@example.com\r\n", 1252},
        {"tab and line feed are text", "a\tb\nc\td\n", 1252},
        {"bell is not text",
         "ab\x07"
         "cdef",
         0},
        {"0xFF is not text", Bytes({'a', 0xFF, 'b', 'c'}), 0},
        {"Shift_JIS after ASCII", "ABC" + Bytes({0x82, 0xA0}) + kTail, 932},
        {"Shift_JIS at the very end is not reached", "ABC" + Bytes({0x82, 0xA0}), 1252},
        {"EUC-JP hiragana undecided", Bytes({0xA4, 0xA2}) + kTail, 2},
        {"EUC-JP decided by the second byte", Bytes({0xA4, 0xF0}) + kTail, 20932},
        {"undecided then Shift_JIS", Bytes({0xA4, 0xA2, 0x82, 0xA0}) + kTail, 932},
        {"EUC-JP lead", Bytes({'a', 0xF0, 'b'}) + kTail, 20932},
        {"half-width katakana pair in Shift_JIS", Bytes({0xB1, 0x82}) + kTail, 932},
        {"0x8E then a Shift_JIS trail", Bytes({0x8E, 0x40}) + kTail, 932},
        {"0x8E then EUC-JP kana", Bytes({0x8E, 0xB1}) + kTail, 2},
        {"0xE0 lead with a Shift_JIS trail", Bytes({0xE0, 0x40}) + kTail, 932},
        {"0xE0 lead with 0xFD", Bytes({0xE0, 0xFD}) + kTail, 20932},
        {"0x80 and 0xA0 decide nothing", Bytes({0x80, 0xA0, 'a'}) + kTail, 1252},
        {"ISO-2022-JP", "ab\x1b$B" + Bytes({0x24, 0x22}) + "\x1b(B" + kTail, 50220},
        {"ISO-2022-JP with @", "\x1b$@xx" + kTail, 50220},
        {"escape without $", "\x1b(Bxx" + kTail, 1252},
        {"UTF-8 hiragana", Bytes({0xE3, 0x81, 0x82}) + kTail, 65002},
        {"UTF-8 among the last four bytes", "ab" + Bytes({0xE3, 0x81, 0x82}) + "\r", 932},
        {"UTF-8 E0 sequence", Bytes({0xE0, 0xA4, 0x85}) + kTail, 65002},
        {"two-byte UTF-8 is not looked for", Bytes({0xC3, 0xA9}) + "abc", 2},
        {"UTF-8 that Shift_JIS also reads", Bytes({0xE6, 0x97, 0xA5}) + "abc", 65002},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectBufferEncoding(c.bytes), c.expected) << c.name;
    }
}

TEST(DetectFileEncodingTest, LooksAtTheFirst512BytesOnly)
{
    test::TempWorld world;
    const QString ascii = world.File("ascii.csv");
    // Shift_JIS from byte 512 on is outside the window.
    ASSERT_TRUE(test::WriteAll(ascii, QByteArray(512, 'a') + Bytes({0x82, 0xA0}) + kTail));
    EXPECT_EQ(DetectFileEncoding(ascii), 1252);
    const QString sjis = world.File("sjis.csv");
    ASSERT_TRUE(test::WriteAll(sjis, QByteArray(500, 'a') + Bytes({0x82, 0xA0}) + QByteArray(100, 'b')));
    EXPECT_EQ(DetectFileEncoding(sjis), 932);
    const QString empty = world.File("empty.csv");
    ASSERT_TRUE(test::WriteAll(empty, QByteArray()));
    EXPECT_EQ(DetectFileEncoding(empty), 0);
    EXPECT_EQ(DetectFileEncoding(world.File("missing.csv")), std::nullopt);
    EXPECT_EQ(DetectFileEncoding(world.Path()), std::nullopt);  // a folder cannot be read
}

}  // namespace
}  // namespace kav
