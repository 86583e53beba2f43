// The bounded line reader that every bulk input file goes through (the
// import, the merge, the remote CSV list, the converter's DB info file),
// with a small bound so that the fuzzer reaches over-long lines: the first
// byte of the input chooses the bound, the rest is the file.

#include "core/text/code_page.h"
#include "core/text/csv_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kav;
    if (size == 0) {
        return 0;
    }
    const qsizetype bound = 1 + data[0] % 64;
    QByteArray file(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // The lines as the file holds them, without "\n" and one "\r" before it.
    QList<QByteArray> expected = file.split('\n');
    if (file.isEmpty() || file.endsWith('\n')) {
        expected.removeLast();
    }
    for (QByteArray& line : expected) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }

    QBuffer device(&file);
    if (!device.open(QIODevice::ReadOnly)) {
        __builtin_trap();
    }
    qsizetype count = 0;
    while (!device.atEnd()) {
        const InputLine line = ReadBoundedLine(device, bound);
        if (count >= expected.size()) {
            __builtin_trap();  // more lines than the file has
        }
        const QByteArray& whole = expected[count++];
        if (line.tooLong != (whole.size() > bound)) {
            __builtin_trap();
        }
        // A line within the bound comes whole; of a longer one only its
        // start, within the bound and never ending inside a character.
        if (line.tooLong ? (!whole.startsWith(line.bytes) || line.bytes.size() > bound ||
                            KeepWholeCharacters(line.bytes, bound) != line.bytes)
                         : line.bytes != whole) {
            __builtin_trap();
        }
        bool foreign = false;
        const QString text = DecodeLineLossy(line.bytes, &foreign);
        if (foreign == DecodeCodePage(line.bytes, kCodePageAnsi).has_value()) {
            __builtin_trap();
        }
        (void)EncodeLineLossy(text);
    }
    if (count != expected.size()) {
        __builtin_trap();
    }
    return 0;
}
