#include "devices/sim/sim_crypto.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

namespace kavsim {

Bytes Hmac(const Bytes& key, const Bytes& data)
{
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    static const uint8_t kEmpty = 0;
    HMAC(EVP_sha256(), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()),
         data.empty() ? &kEmpty : data.data(), data.size(), out.data(), &len);
    out.resize(len);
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

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// AES-128-CTR key stream of n bytes under a 16-byte key.
bool KeyStream(const Bytes& key16, size_t n, Bytes& stream)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    const uint8_t iv[16] = {};
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ctr(), nullptr, key16.data(), iv) != 1) {
        return false;
    }
    const Bytes zeros(n, 0);
    stream.assign(n + 16, 0);
    int len = 0;
    if (EVP_EncryptUpdate(ctx.get(), stream.data(), &len, zeros.data(), static_cast<int>(n)) != 1) {
        return false;
    }
    stream.resize(n);
    return true;
}

bool Round(const Bytes& master, const Bytes& tweak, size_t n, int round, const Bytes& from, Bytes& to, uint8_t mask)
{
    const Bytes header = {static_cast<uint8_t>(round), static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                          static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    const Bytes roundKey = HmacPrefix(master, Concat({Str("round"), header, tweak, from}), 16);
    Bytes stream;
    if (!KeyStream(roundKey, to.size(), stream)) {
        return false;
    }
    for (size_t i = 0; i < to.size(); ++i) {
        to[i] ^= stream[i] & mask;
    }
    return true;
}

}  // namespace

bool FeistelCipher(const Bytes& master, const Bytes& tweak, uint8_t* data, size_t n, bool encipher)
{
    if (!data || n == 0) {
        return false;
    }
    Bytes left;
    Bytes right;
    uint8_t mask = 0xFF;
    if (n == 1) {
        left = {static_cast<uint8_t>(data[0] >> 4)};
        right = {static_cast<uint8_t>(data[0] & 0x0F)};
        mask = 0x0F;
    } else {
        left.assign(data, data + n / 2);
        right.assign(data + n / 2, data + n);
    }
    constexpr int kRounds = 4;
    for (int step = 0; step < kRounds; ++step) {
        const int round = encipher ? step : kRounds - 1 - step;
        const bool ok = round % 2 == 0 ? Round(master, tweak, n, round, left, right, mask)
                                       : Round(master, tweak, n, round, right, left, mask);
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
