#pragma once
// Reading and writing the text fields of the card records: code-page-932
// bytes, NUL-terminated inside the field, zero after the NUL.

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <cstring>

namespace kav {

// Copies at most N - 1 bytes of text (up to its first NUL) and zero-fills the rest.
template <std::size_t N>
void SetField(char (&field)[N], QByteArrayView text)
{
    const qsizetype nul = text.indexOf('\0');
    const qsizetype length = std::min<qsizetype>(nul < 0 ? text.size() : nul, qsizetype(N) - 1);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::size_t(length));
}

// The bytes of a field up to its NUL (or the whole field when there is none).
template <std::size_t N>
QByteArray FieldText(const char (&field)[N])
{
    const void* nul = std::memchr(field, 0, N);
    return QByteArray(field, nul ? static_cast<const char*>(nul) - field : qsizetype(N));
}

// Byte length of a NUL-terminated field, as the own checks count it.
template <std::size_t N>
int FieldLength(const char (&field)[N])
{
    return int(FieldText(field).size());
}

template <std::size_t N>
bool FieldEmpty(const char (&field)[N])
{
    return field[0] == '\0';
}

// Copies a raw byte image (no terminator): at most N bytes, rest zero.
template <std::size_t N>
void SetBytes(unsigned char (&field)[N], QByteArrayView bytes)
{
    std::memset(field, 0, N);
    std::memcpy(field, bytes.data(), std::min<std::size_t>(N, std::size_t(bytes.size())));
}

}  // namespace kav
