#pragma once
// The primitives of the simulated devices, all from libcrypto: HMAC-SHA256,
// an AES-based Feistel cipher that keeps the length of any input of one byte
// or more, random bytes and password digests.

#include "devices/sim/sim_bytes.h"

namespace kavsim {

Bytes Hmac(const Bytes& key, const Bytes& data);
// First n bytes of HMAC-SHA256 (n <= 32).
Bytes HmacPrefix(const Bytes& key, const Bytes& data, size_t n);
[[nodiscard]] bool RandomBytes(Bytes& out, size_t n);

// A 4-round Feistel network over the two halves of the data (nibbles for a
// single byte); each round XORs one half with an AES-128-CTR stream keyed by
// HMAC(master, round, length, tweak, other half). Deciphering runs the rounds
// backwards, so a cipher is not its own inverse. Returns false on a libcrypto
// failure.
[[nodiscard]] bool FeistelCipher(const Bytes& master, const Bytes& tweak, uint8_t* data, size_t n, bool encipher);

// Digest under which a card keeps a password (never the password itself).
Bytes PasswordDigest(const Bytes& salt, const Bytes& password);
// Salted, stretched digest of a QDV administrator password.
Bytes AdminDigest(const Bytes& salt, const Bytes& password);

// Standard Base64 (RFC 4648, with padding).
std::string Base64(const Bytes& data);

}  // namespace kavsim
