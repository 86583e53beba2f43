// Minimal procedures of the simulated KAVVUDGR.DLL: present and harmless.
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

int32_t KavQloMakeEmergencyCode2(const char* date , const uint8_t* startupKey , const char* computerName , char* outCode)
{
    (void)date;
    (void)startupKey;
    (void)computerName;
    (void)outCode;
    return 0x9920;
}

int32_t KavQloMakeEmergencyPassVorda(const char* date, const char* winPassword , char* outPassword)
{
    (void)date;
    (void)winPassword;
    (void)outPassword;
    return 0x9920;
}

int32_t KavQloMakeEmergencyPassVorda20Length(const char* date, const char* winPassword , char* outPassword)
{
    (void)date;
    (void)winPassword;
    (void)outPassword;
    return 0x9920;
}

int32_t KavQloMakeEmergencyPassVordaOther(const char* date, const char* userName , const char* winPassword, char* outPassword)
{
    (void)date;
    (void)userName;
    (void)winPassword;
    (void)outPassword;
    return 0x9920;
}

}  // extern "C"
