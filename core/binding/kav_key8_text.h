#pragma once
// Texts kept enciphered in the settings record (share and backup
// credentials): the text's UTF-8 bytes in a zero-filled block, enciphered
// with the crypto library's 8-byte-key cipher under a key of the card system
// (CardSystemConfig). The plain bytes never outlive the call.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>

namespace kav {

// Whether the text's UTF-8 form fits a block of `blockSize` bytes.
[[nodiscard]] bool Key8TextFits(const QString& text, int blockSize);

// Enciphers the text into the block (its size is the block size); an empty
// text gives a block of zeros. Returns the library's result (0 success, -1
// when the text does not fit); on a failure the block holds zeros.
[[nodiscard]] int32_t EncipherKey8Text(const QByteArray& key, const QString& text, std::span<uint8_t> block);

// Deciphers a block and reads it as UTF-8 up to its first zero byte.
// Returns the library's result (0 success); the text is empty on a failure.
[[nodiscard]] int32_t DecipherKey8Text(const QByteArray& key, std::span<const uint8_t> block, QString& text);

// Whether any byte of the block is not zero (a stored value).
[[nodiscard]] bool HasStoredBytes(std::span<const uint8_t> block);

}  // namespace kav
