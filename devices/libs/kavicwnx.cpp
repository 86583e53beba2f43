// Minimal procedures of the simulated KAVICWNX.DLL: present and harmless.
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

int32_t KavIcWnxWriteUserInformationEx4(const char* currentIssuerPassword, const char* ownerPassword, const char* newIssuerPassword, const char* version, uint8_t optionA, const char* userName, const char* winPassword, const char* domain, const char* group, const char* expiry, const char* alias, const uint8_t* startupKey, const uint8_t* dateBlock, uint8_t optionB)
{
    (void)currentIssuerPassword;
    (void)ownerPassword;
    (void)newIssuerPassword;
    (void)version;
    (void)optionA;
    (void)userName;
    (void)winPassword;
    (void)domain;
    (void)group;
    (void)expiry;
    (void)alias;
    (void)startupKey;
    (void)dateBlock;
    (void)optionB;
    return 0x9920;
}

int32_t KavIcWnxWriteUserInformationEx5(const char* currentIssuerPassword, const char* ownerPassword, const char* newIssuerPassword, const char* version, uint8_t optionA, const char* userName, const char* winPassword, const char* domain, const char* group, const char* expiry, const char* alias, const uint8_t* startupKey, const uint8_t* dateBlock, uint8_t optionB)
{
    (void)currentIssuerPassword;
    (void)ownerPassword;
    (void)newIssuerPassword;
    (void)version;
    (void)optionA;
    (void)userName;
    (void)winPassword;
    (void)domain;
    (void)group;
    (void)expiry;
    (void)alias;
    (void)startupKey;
    (void)dateBlock;
    (void)optionB;
    return 0x9920;
}

int32_t KavIcWnxCheckPassword(int32_t kind, const char* password)
{
    (void)kind;
    (void)password;
    return 0x9920;
}

int32_t KavIcWnxChangePassword(int32_t kind, const char* currentIssuerPassword, const char* newPassword)
{
    (void)kind;
    (void)currentIssuerPassword;
    (void)newPassword;
    return 0x9920;
}

int32_t KavIcWnxSetData(const uint8_t* data)
{
    (void)data;
    return 0x9920;
}

int32_t KavIcWnxGetUserInformationEx4(char* userName, char* winPassword, char* domain, char* group, uint8_t* optionA, uint8_t* startupKey, char* alias, char* expiry, uint8_t* dateBlock, uint8_t* optionB, uint8_t* areaVersion, int32_t* outStatus)
{
    (void)userName;
    (void)winPassword;
    (void)domain;
    (void)group;
    (void)optionA;
    (void)startupKey;
    (void)alias;
    (void)expiry;
    (void)dateBlock;
    (void)optionB;
    (void)areaVersion;
    (void)outStatus;
    return 0x9920;
}

int32_t KavIcWnxGetUserInformationEx5(char* userName, char* winPassword, char* domain, char* group, uint8_t* optionA, uint8_t* startupKey, char* alias, char* expiry, uint8_t* dateBlock, uint8_t* optionB, uint8_t* areaVersion, int32_t* outStatus)
{
    (void)userName;
    (void)winPassword;
    (void)domain;
    (void)group;
    (void)optionA;
    (void)startupKey;
    (void)alias;
    (void)expiry;
    (void)dateBlock;
    (void)optionB;
    (void)areaVersion;
    (void)outStatus;
    return 0x9920;
}

}  // extern "C"
