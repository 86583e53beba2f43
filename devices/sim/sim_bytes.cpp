/*
 * Converts between raw buffers, C texts, hexadecimal and owned byte strings. The builders copy
 * their input, so results stay valid after the caller's buffer is gone, and the two converters
 * that can fail write their output only on success.
 */
#include "devices/sim/sim_bytes.h"

#include <iconv.h>

#include <algorithm>
#include <cstring>

namespace kavsim {

std::string ToHex(const Bytes& bytes, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

namespace {
int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}
}  // namespace

bool FromHex(const std::string& text, Bytes& out)
{
    if (text.size() % 2 != 0) {
        return false;
    }
    Bytes result;
    result.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexValue(text[i]);
        const int lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        // The first digit is the high half: "3f" gives 3 << 4 | 15, which is 0x3F.
        result.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    out = std::move(result);
    return true;
}

Bytes TextBytes(const char* text, size_t limit)
{
    if (!text) {
        return {};
    }
    // Stops at limit, so a field filled to its end without a NUL can be passed with its size.
    const size_t n = strnlen(text, limit);
    return Bytes(text, text + n);
}

Bytes Fixed(const void* data, size_t n)
{
    const auto* p = static_cast<const uint8_t*>(data);
    return Bytes(p, p + n);
}

void PutText(char* field, size_t fieldSize, const Bytes& text)
{
    if (!field || fieldSize == 0) {
        return;
    }
    std::memset(field, 0, fieldSize);
    // One byte is kept for the NUL: "ABCD" in a field of 4 becomes A, B, C and a zero.
    const size_t n = std::min(text.size(), fieldSize - 1);
    // An empty vector may have a null data pointer, which memcpy must not get even for zero bytes.
    if (n) {
        std::memcpy(field, text.data(), n);
    }
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes Str(const char* text)
{
    return Bytes(text, text + std::strlen(text));
}

bool AllZero(const Bytes& bytes)
{
    // True for an empty string as well.
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

bool Cp932ToUtf8(const std::string& in, std::string& out)
{
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-31J");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::string source = in;
    // Three bytes per input byte is the worst case: a one-byte half-width katakana becomes three
    // bytes in UTF-8.
    std::string result(in.size() * 3 + 1, '\0');
    char* src = source.data();
    size_t srcLeft = source.size();
    char* dst = result.data();
    size_t dstLeft = result.size();
    const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) {
        return false;
    }
    // Cuts off the unused tail: one such katakana starts with 4 bytes of room, leaves 1, and keeps
    // 3.
    result.resize(result.size() - dstLeft);
    out = std::move(result);
    return true;
}

}  // namespace kavsim
