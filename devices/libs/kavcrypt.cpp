// Minimal procedures of the simulated KAVCRYPT.DLL: present and harmless.
#include "devices/kav_card_api.h"

#include <cstring>

namespace {

[[maybe_unused]] void Fail(char* status)
{
    if (status) {
        std::memcpy(status, "9920", 5);
    }
}

}  // namespace

extern "C" {

int32_t KavBase64Encode(int32_t mode , int32_t length, const uint8_t* input, int32_t* outLength, char* outText)
{
    (void)mode;
    (void)length;
    (void)input;
    (void)outLength;
    (void)outText;
    return 0x9920;
}

int32_t KavEncryptKey8Data(const uint8_t* key , int32_t length, const uint8_t* input, uint8_t* output , int32_t* outLength)
{
    (void)key;
    (void)length;
    (void)input;
    (void)output;
    (void)outLength;
    return 0x9920;
}

int32_t KavDecryptKey8Data(const uint8_t* key , int32_t length, const uint8_t* input, uint8_t* output , int32_t one , int32_t zero)
{
    (void)key;
    (void)length;
    (void)input;
    (void)output;
    (void)one;
    (void)zero;
    return 0x9920;
}

int32_t KavDeleteFile(const char* path)
{
    (void)path;
    return 0x9920;
}

}  // extern "C"
