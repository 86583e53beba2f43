// Minimal procedures of the simulated KAVICZBE.DLL: present and harmless.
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

int32_t KavIcZbeCheckPassword(int32_t area , int32_t kind, const char* password)
{
    (void)area;
    (void)kind;
    (void)password;
    return 0x9920;
}

int32_t KavIcZbeChangePassword(int32_t area, int32_t kind, const char* currentIssuerPassword, const char* newPassword)
{
    (void)area;
    (void)kind;
    (void)currentIssuerPassword;
    (void)newPassword;
    return 0x9920;
}

int32_t KavIcZbeSetAreaName(int32_t area, const char* name)
{
    (void)area;
    (void)name;
    return 0x9920;
}

int32_t KavIcZbeSetData1(const uint8_t* data)
{
    (void)data;
    return 0x9920;
}

int32_t KavIcZbeSetData2_Block(int32_t block , const uint8_t* data)
{
    (void)block;
    (void)data;
    return 0x9920;
}

int32_t KavIcZbeSetData2(const uint8_t* data)
{
    (void)data;
    return 0x9920;
}

int32_t KavIcZbeSetData3(const uint8_t* data)
{
    (void)data;
    return 0x9920;
}

int32_t KavIcZbeGetAreaName(char* slot0, char* slot1, char* slot2)
{
    (void)slot0;
    (void)slot1;
    (void)slot2;
    return 0x9920;
}

int32_t KavIcZbeGetData1(uint8_t* data)
{
    (void)data;
    return 0x9920;
}

int32_t KavIcZbeGetData2(uint8_t* data)
{
    (void)data;
    return 0x9920;
}

int32_t KavIcZbeGetData2_Block(int32_t block , uint8_t* data)
{
    (void)block;
    (void)data;
    return 0x9920;
}

int32_t KavIcZbeGetData3(uint8_t* data)
{
    (void)data;
    return 0x9920;
}

}  // extern "C"
