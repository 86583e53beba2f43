#include "core/text/text_encoding.h"

#include "platform/regular_file.h"

#include <QFile>

namespace kav {

namespace {

bool In(int byte, int first, int last)
{
    return byte >= first && byte <= last;
}

bool StillOpen(int r)
{
    return r == kEncodingAscii || r == kEncodingJapaneseUndecided;
}

// The byte tests over the window, stopping at the first that decides. The loop
// bound leaves the last two bytes unexamined as lead bytes, so that every
// second byte read lies inside the window.
int ScanJapanese(const unsigned char* b, int n)
{
    int r = kEncodingAscii;
    for (int i = 0; StillOpen(r) && i <= n && i < n - 2; ++i) {
        const int c = b[i];
        if (c == 0x1B) {
            ++i;
            if (b[i] == '$') {
                ++i;
                if (b[i] == 'B' || b[i] == '@') {
                    r = kEncodingIso2022Jp;
                }
            }
        } else if (c < 0x08 || c == 0xFF) {
            r = kEncodingNotText;
        } else if (c <= 0x7F) {
            // plain ASCII
        } else if (In(c, 0x81, 0x8D) || In(c, 0x8F, 0x9F)) {
            r = kEncodingShiftJis;
        } else if (c == 0x8E) {
            const int d = b[++i];
            if (In(d, 0x40, 0x7E) || In(d, 0x80, 0xA0) || In(d, 0xE0, 0xFC)) {
                r = kEncodingShiftJis;
            } else if (In(d, 0xA1, 0xDF)) {
                r = kEncodingJapaneseUndecided;
            }
        } else if (In(c, 0xA1, 0xDF)) {
            const int d = b[++i];
            if (In(d, 0xF0, 0xFE)) {
                r = kEncodingEucJp;
            } else if (In(d, 0xA1, 0xDF)) {
                r = kEncodingJapaneseUndecided;
            } else if (In(d, 0xE0, 0xEF)) {
                r = kEncodingEucJp;
                ++i;
            } else if (d <= 0x9F) {
                r = kEncodingShiftJis;
            }
        } else if (In(c, 0xF0, 0xFE)) {
            r = kEncodingEucJp;
        } else if (In(c, 0xE0, 0xEF)) {
            const int d = b[++i];
            if (In(d, 0x40, 0x7E) || In(d, 0x80, 0xA0)) {
                r = kEncodingShiftJis;
            } else if (In(d, 0xFD, 0xFE)) {
                r = kEncodingEucJp;
            } else if (In(d, 0xA1, 0xFC)) {
                r = kEncodingJapaneseUndecided;
            }
        }
        // 0x80 and 0xA0 decide nothing.
    }
    return r;
}

// Whether the first byte above 0x7F (within the window's first n - 4 bytes)
// starts a valid three-byte UTF-8 sequence.
bool LooksLikeUtf8(const unsigned char* b, int n)
{
    int j = 0;
    while (j < n - 4 && b[j] < 0x80) {
        ++j;
    }
    if (j >= n - 4) {
        return false;
    }
    const int c = b[j];
    const auto continuation = [](int byte) { return In(byte, 0x80, 0xBF); };
    if (c == 0xE0) {
        return In(b[j + 1], 0xA0, 0xBF) && continuation(b[j + 2]);
    }
    return In(c, 0xE1, 0xEF) && continuation(b[j + 1]) && continuation(b[j + 2]);
}

}  // namespace

int DetectBufferEncoding(const unsigned char* b, std::size_t length)
{
    const int n = static_cast<int>(length);
    if (n == 0) {
        return kEncodingNotText;
    }
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xFE) {
        return kEncodingUtf16Le;
    }
    if (n >= 3 && b[0] == 0xFE && b[1] == 0xFF) {
        return kEncodingUtf16Be;
    }
    if (n >= 4 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        return kEncodingUtf8Bom;
    }
    const int r = ScanJapanese(b, n);
    if (r != kEncodingShiftJis && r != kEncodingEucJp && r != kEncodingJapaneseUndecided) {
        return r;
    }
    return LooksLikeUtf8(b, n) ? kEncodingUtf8 : r;
}

int DetectBufferEncoding(QByteArrayView bytes)
{
    return DetectBufferEncoding(reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<std::size_t>(bytes.size()));
}

std::optional<int> DetectFileEncoding(const QString& path)
{
    QFile file;
    if (platform::OpenRegularFile(path, file) != platform::RegularFile::Opened) {
        return std::nullopt;
    }
    const QByteArray head = file.read(static_cast<qint64>(kEncodingSampleSize));
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return DetectBufferEncoding(head);
}

}  // namespace kav
