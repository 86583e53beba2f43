// Minimal procedures of the simulated KAVICYRT.DLL: present and harmless.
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

int32_t KavIcYrtCheckPassword(int32_t kind, const char* password)
{
    (void)kind;
    (void)password;
    return 0x9920;
}

int32_t KavIcYrtChangePassword(int32_t kind, const char* currentIssuerPassword, const char* newPassword)
{
    (void)kind;
    (void)currentIssuerPassword;
    (void)newPassword;
    return 0x9920;
}

int32_t KavIcYrtSetUserData(int32_t block , const uint8_t* data)
{
    (void)block;
    (void)data;
    return 0x9920;
}

int32_t KavIcYrtGetUserData(int32_t block , uint8_t* data)
{
    (void)block;
    (void)data;
    return 0x9920;
}

}  // extern "C"
