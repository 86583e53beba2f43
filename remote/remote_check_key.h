#pragma once
// The 8-byte-key cipher of the crypto library under the remote-check key (a
// card-system setting): it keeps the share credentials in the settings record
// and makes the per-user key of the remote status files. The key is never
// logged or shown.

#include <QByteArray>
#include <cstdint>

namespace kav {

// The remote-check key as the cipher takes it (its 8 bytes).
[[nodiscard]] QByteArray RemoteCheckKey();

// Enciphers or deciphers the whole block under the key (8 bytes); the
// output keeps the input's length. 0 or the crypto library's status; the
// output is zero-filled on failure.
[[nodiscard]] int32_t Key8Encipher(const QByteArray& key, const QByteArray& input, QByteArray& output);
[[nodiscard]] int32_t Key8Decipher(const QByteArray& key, const QByteArray& input, QByteArray& output);

}  // namespace kav
