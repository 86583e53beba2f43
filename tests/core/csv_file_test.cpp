#include "core/text/csv_file.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(CsvFile, BoundedLinesKeepTheirStartAndSkipTheRest)
{
    // Bound 8 bytes; "\x88\x9f" is one double-byte character of code page 932.
    const QByteArray input = "12345678\r\n"       // exactly the bound
                             "123456789\r\n"      // one byte over
                             "short\n"            // LF only
                             "1234567\x88\x9f\r\n"  // over, the last character would be cut in two
                             + QByteArray(200000, 'x') + "\r\n"  // far over, across many chunks
                             "last";              // no line end
    QBuffer device;
    device.setData(input);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    const struct {
        QByteArray bytes;
        bool tooLong;
    } expected[] = {
        {"12345678", false}, {"12345678", true}, {"short", false},
        {"1234567", true},   {"xxxxxxxx", true}, {"last", false},
    };
    for (const auto& line : expected) {
        ASSERT_FALSE(device.atEnd());
        const InputLine read = ReadBoundedLine(device, 8);
        EXPECT_EQ(read.bytes, line.bytes);
        EXPECT_EQ(read.tooLong, line.tooLong) << line.bytes.constData();
    }
    EXPECT_TRUE(device.atEnd());
}

}  // namespace
}  // namespace kav
