#pragma once
// Byte strings and the small conversions the simulated devices share.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavsim {

using Bytes = std::vector<uint8_t>;

std::string ToHex(const Bytes& bytes, bool upper = false);
// False when the text is not an even number of hexadecimal digits.
bool FromHex(const std::string& text, Bytes& out);

// The bytes of a NUL-terminated text, at most limit bytes (a null pointer
// gives an empty text).
Bytes TextBytes(const char* text, size_t limit);
// Exactly n bytes from a buffer.
Bytes Fixed(const void* data, size_t n);
// Writes a text into a field of fieldSize bytes: at most fieldSize - 1 bytes
// and zeros after them.
void PutText(char* field, size_t fieldSize, const Bytes& text);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Str(const char* text);
bool AllZero(const Bytes& bytes);
// Code page 932 to UTF-8; false when the bytes do not convert.
[[nodiscard]] bool Cp932ToUtf8(const std::string& in, std::string& out);

}  // namespace kavsim
