/*
 * Converts between a text and a fixed-size enciphered block, with the buffers of plain bytes
 * overwritten before they are released. An empty text is stored as zeros without calling the
 * cipher, which is what HasStoredBytes relies on to tell an unset value from a stored one.
 */
#include "core/binding/kav_key8_text.h"

#include "devices/kav_card_api.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kav {
namespace {

void Wipe(std::vector<uint8_t>& bytes)
{
    // volatile: the wipe of a buffer about to be freed is not optimised away.
    volatile uint8_t* p = bytes.data();
    for (size_t i = 0; i < bytes.size(); ++i) {
        p[i] = 0;
    }
}

}  // namespace

bool Key8TextFits(const QString& text, int blockSize)
{
    // Counts bytes, not characters: a kana takes three bytes in UTF-8, so a block of 16 holds five
    // of them.
    return text.toUtf8().size() <= blockSize;
}

int32_t EncipherKey8Text(const QByteArray& key, const QString& text, std::span<uint8_t> block)
{
    std::fill(block.begin(), block.end(), uint8_t{0});
    if (text.isEmpty()) {
        return 0;
    }
    QByteArray utf8 = text.toUtf8();
    // The library receives the key as a bare pointer without a length, so the size must be checked
    // here.
    if (utf8.size() > static_cast<qsizetype>(block.size()) || key.size() != 8) {
        utf8.fill('\0');
        return -1;
    }
    std::vector<uint8_t> plain(block.size(), 0);
    // The rest of the block stays zero: "abc" in a block of 16 is followed by 13 zeros, which end
    // the text when it is read back.
    std::memcpy(plain.data(), utf8.constData(), static_cast<size_t>(utf8.size()));
    utf8.fill('\0');
    int32_t length = 0;
    const int32_t rc = ::KavEncryptKey8Data(reinterpret_cast<const uint8_t*>(key.constData()),
                                            static_cast<int32_t>(block.size()), plain.data(), block.data(), &length);
    Wipe(plain);
    if (rc != 0) {
        std::fill(block.begin(), block.end(), uint8_t{0});
    }
    return rc;
}

int32_t DecipherKey8Text(const QByteArray& key, std::span<const uint8_t> block, QString& text)
{
    text.clear();
    if (key.size() != 8) {
        return -1;
    }
    std::vector<uint8_t> plain(block.size(), 0);
    const int32_t rc = ::KavDecryptKey8Data(reinterpret_cast<const uint8_t*>(key.constData()),
                                            static_cast<int32_t>(block.size()), block.data(), plain.data(), 1, 0);
    if (rc == 0) {
        // A text that fills the whole block has no zero byte; the search then yields the end and
        // all bytes are taken.
        const auto end = std::find(plain.begin(), plain.end(), uint8_t{0});
        text = QString::fromUtf8(reinterpret_cast<const char*>(plain.data()), end - plain.begin());
    }
    Wipe(plain);
    return rc;
}

bool HasStoredBytes(std::span<const uint8_t> block)
{
    return std::any_of(block.begin(), block.end(), [](uint8_t b) { return b != 0; });
}

}  // namespace kav
