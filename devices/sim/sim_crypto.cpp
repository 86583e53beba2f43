// The digest's own functions, which OpenSSL 3 marks as deprecated in favour
// of EVP, keep a state that copies as a plain struct (see KeyedMac).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "devices/sim/sim_crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>
#include <utility>

namespace kavsim {

namespace {

// Algorithms are fetched once for the process; fetching them implicitly on
// every call cost more than the work.
const EVP_CIPHER* Aes128Ctr()
{
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-128-CTR", nullptr);
    return cipher;
}

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// HMAC-SHA256 under one key: the digest states after the padded key are
// kept, so that a message costs its own blocks and two finalisations. The
// cipher below makes four MACs per call; through the EVP interface, which
// copies a digest context by allocating it, these cost more than the hashing.
class KeyedMac {
public:
    bool HasKey(const Bytes& key) const { return m_keyed && key == m_key; }
    bool SetKey(const Bytes& key)
    {
        if (HasKey(key)) {
            return true;
        }
        m_keyed = false;
        uint8_t block[SHA256_CBLOCK] = {};
        if (key.size() > sizeof block) {
            SHA256(key.data(), key.size(), block);
        } else if (!key.empty()) {
            std::copy(key.begin(), key.end(), block);
        }
        uint8_t pad[SHA256_CBLOCK];
        for (size_t i = 0; i < sizeof pad; ++i) {
            pad[i] = block[i] ^ 0x36;
        }
        if (SHA256_Init(&m_inner) != 1 || SHA256_Update(&m_inner, pad, sizeof pad) != 1) {
            return false;
        }
        for (size_t i = 0; i < sizeof pad; ++i) {
            pad[i] = block[i] ^ 0x5c;
        }
        if (SHA256_Init(&m_outer) != 1 || SHA256_Update(&m_outer, pad, sizeof pad) != 1) {
            return false;
        }
        m_key = key;
        m_keyed = true;
        return true;
    }
    // The MAC of the concatenated parts into out (32 bytes).
    bool Compute(std::initializer_list<std::pair<const uint8_t*, size_t>> parts, uint8_t* out) const
    {
        SHA256_CTX ctx = m_inner;
        for (const auto& [data, size] : parts) {
            if (size != 0 && SHA256_Update(&ctx, data, size) != 1) {
                return false;
            }
        }
        uint8_t inner[SHA256_DIGEST_LENGTH];
        if (SHA256_Final(inner, &ctx) != 1) {
            return false;
        }
        ctx = m_outer;
        return SHA256_Update(&ctx, inner, sizeof inner) == 1 && SHA256_Final(out, &ctx) == 1;
    }

private:
    SHA256_CTX m_inner{};
    SHA256_CTX m_outer{};
    Bytes m_key;
    bool m_keyed = false;
};

}  // namespace

Bytes Hmac(const Bytes& key, const Bytes& data)
{
    thread_local KeyedMac mac;
    Bytes out(32);
    if (!mac.SetKey(key) || !mac.Compute({{data.data(), data.size()}}, out.data())) {
        out.clear();
    }
    return out;
}

Bytes HmacPrefix(const Bytes& key, const Bytes& data, size_t n)
{
    Bytes out = Hmac(key, data);
    out.resize(n);
    return out;
}

bool RandomBytes(Bytes& out, size_t n)
{
    out.assign(n, 0);
    return n == 0 || RAND_bytes(out.data(), static_cast<int>(n)) == 1;
}

namespace {

// Per thread: the round MACs keyed by the last few masters (callers take
// turns between a couple of keys, such as a user block's and its areas'),
// one AES context set up for AES-128-CTR once and keyed afresh by each round,
// and the buffers of the halves and the key stream, which keep their size
// between calls.
struct FeistelState {
    static constexpr size_t kKeyedMacs = 4;
    std::array<KeyedMac, kKeyedMacs> macs;
    size_t nextMac = 0;  // the one to key next when no MAC holds the master
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> aes{EVP_CIPHER_CTX_new()};
    bool aesReady = false;
    Bytes zeros;
    Bytes stream;
    Bytes left;
    Bytes right;
};

// XORs `to` with the AES-128-CTR stream keyed by
// HMAC(master, "round", header, tweak, from).
bool Round(FeistelState& state, KeyedMac& mac, const Bytes& tweak, size_t n, int round, const Bytes& from, Bytes& to,
           uint8_t mask)
{
    const uint8_t header[] = {static_cast<uint8_t>(round), static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                              static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    static const uint8_t kLabel[] = {'r', 'o', 'u', 'n', 'd'};
    uint8_t roundKey[32];
    if (!mac.Compute({{kLabel, sizeof kLabel},
                            {header, sizeof header},
                            {tweak.data(), tweak.size()},
                            {from.data(), from.size()}},
                           roundKey)) {
        return false;
    }
    const uint8_t iv[16] = {};
    if (!state.aes) {
        return false;
    }
    if (!state.aesReady) {
        if (!Aes128Ctr() || EVP_EncryptInit_ex2(state.aes.get(), Aes128Ctr(), nullptr, nullptr, nullptr) != 1) {
            return false;
        }
        state.aesReady = true;
    }
    // Only the key and the counter change from round to round.
    if (EVP_EncryptInit_ex2(state.aes.get(), nullptr, roundKey, iv, nullptr) != 1) {
        return false;
    }
    const size_t size = to.size();
    if (state.zeros.size() < size) {
        state.zeros.assign(size, 0);
    }
    if (state.stream.size() < size + 16) {
        state.stream.resize(size + 16);
    }
    int len = 0;
    if (EVP_EncryptUpdate(state.aes.get(), state.stream.data(), &len, state.zeros.data(), static_cast<int>(size)) != 1) {
        return false;
    }
    uint8_t* out = to.data();
    const uint8_t* key = state.stream.data();
    for (size_t i = 0; i < size; ++i) {
        out[i] ^= key[i] & mask;
    }
    return true;
}

}  // namespace

bool FeistelCipher(const Bytes& master, const Bytes& tweak, uint8_t* data, size_t n, bool encipher)
{
    if (!data || n == 0) {
        return false;
    }
    thread_local FeistelState state;
    auto keyed = std::find_if(state.macs.begin(), state.macs.end(), [&](const KeyedMac& m) { return m.HasKey(master); });
    if (keyed == state.macs.end()) {
        keyed = state.macs.begin() + std::ptrdiff_t(state.nextMac);
        state.nextMac = (state.nextMac + 1) % state.macs.size();
    }
    KeyedMac& mac = *keyed;
    if (!mac.SetKey(master)) {
        return false;
    }
    Bytes& left = state.left;
    Bytes& right = state.right;
    uint8_t mask = 0xFF;
    if (n == 1) {
        left.assign(1, static_cast<uint8_t>(data[0] >> 4));
        right.assign(1, static_cast<uint8_t>(data[0] & 0x0F));
        mask = 0x0F;
    } else {
        left.assign(data, data + n / 2);
        right.assign(data + n / 2, data + n);
    }
    constexpr int kRounds = 4;
    for (int step = 0; step < kRounds; ++step) {
        const int round = encipher ? step : kRounds - 1 - step;
        const bool ok = round % 2 == 0 ? Round(state, mac, tweak, n, round, left, right, mask)
                                       : Round(state, mac, tweak, n, round, right, left, mask);
        if (!ok) {
            return false;
        }
    }
    if (n == 1) {
        data[0] = static_cast<uint8_t>(left[0] << 4 | right[0]);
    } else {
        std::copy(left.begin(), left.end(), data);
        std::copy(right.begin(), right.end(), data + n / 2);
    }
    return true;
}

Bytes PasswordDigest(const Bytes& salt, const Bytes& password)
{
    return Hmac(salt, Concat({Str("card-password"), password}));
}

Bytes AdminDigest(const Bytes& salt, const Bytes& password)
{
    Bytes out(32);
    static const char kEmpty = 0;
    PKCS5_PBKDF2_HMAC(password.empty() ? &kEmpty : reinterpret_cast<const char*>(password.data()),
                      static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()), 2000, EVP_sha256(),
                      32, out.data());
    return out;
}

std::string Base64(const Bytes& data)
{
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int len =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(), static_cast<int>(data.size()));
    out.resize(len > 0 ? static_cast<size_t>(len) : 0);
    return out;
}

}  // namespace kavsim
