// KAVCRYPT.DLL of the simulated card system: Base64, the cipher pair under an
// 8-byte key and file deletion. Nothing here depends on a device: the users'
// PCs, which have no QDV, decipher what the administrator's PC enciphered.
#include "devices/kav_card_api.h"
#include "devices/sim/sim_call.h"
#include "devices/sim/sim_crypto.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

using namespace kavsim;

namespace {

constexpr uint32_t kBadInput = 0x80;
constexpr uint32_t kCipherFailed = 0x81;

Bytes Key8Master(const uint8_t* key)
{
    return Hmac(Str("key8-cipher"), Fixed(key, KAV_KEY_SIZE));
}

int32_t Key8(const char* name, const uint8_t* key, int32_t length, const uint8_t* input, uint8_t* output,
             int32_t* outLength, bool encipher)
{
    return static_cast<int32_t>(Call(name, "length=" + std::to_string(length), [&](Context&) -> uint32_t {
        if (!key || !input || !output || length < 1) {
            return kBadInput;
        }
        std::memmove(output, input, static_cast<size_t>(length));
        if (!FeistelCipher(Key8Master(key), {}, output, static_cast<size_t>(length), encipher)) {
            return kCipherFailed;
        }
        if (outLength) {
            *outLength = length;
        }
        return 0;
    }));
}

// The host's name of a code-page-932 path (the bytes as they are when they do
// not convert).
std::string HostPath(const char* path)
{
    const Bytes raw = TextBytes(path, KAV_DELETE_PATH_SIZE);
    const std::string in(raw.begin(), raw.end());
    std::string out;
    return Cp932ToUtf8(in, out) ? out : in;
}

}  // namespace

extern "C" {

int32_t KavBase64Encode(int32_t, int32_t length, const uint8_t* input, int32_t* outLength, char* outText)
{
    return static_cast<int32_t>(Call("KavBase64Encode", "length=" + std::to_string(length), [&](Context&) -> uint32_t {
        if (!outText || length < 0 || (length > 0 && !input)) {
            return kBadInput;
        }
        const std::string text = Base64(Fixed(input, static_cast<size_t>(length)));
        std::memcpy(outText, text.c_str(), text.size() + 1);
        if (outLength) {
            *outLength = static_cast<int32_t>(text.size());
        }
        return 0;
    }));
}

int32_t KavEncryptKey8Data(const uint8_t* key, int32_t length, const uint8_t* input, uint8_t* output,
                           int32_t* outLength)
{
    return Key8("KavEncryptKey8Data", key, length, input, output, outLength, true);
}

int32_t KavDecryptKey8Data(const uint8_t* key, int32_t length, const uint8_t* input, uint8_t* output, int32_t, int32_t)
{
    return Key8("KavDecryptKey8Data", key, length, input, output, nullptr, false);
}

int32_t KavDeleteFile(const char* path)
{
    return static_cast<int32_t>(Call("KavDeleteFile", "", [&](Context&) -> uint32_t {
        if (!path || !*path) {
            return kBadInput;
        }
        if (unlink(HostPath(path).c_str()) == 0 || errno == ENOENT) {
            return 0;
        }
        return static_cast<uint32_t>(errno);
    }));
}

}  // extern "C"
