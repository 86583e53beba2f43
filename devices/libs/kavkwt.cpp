// Minimal procedures of the simulated KAVKWT.DLL: present and harmless.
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

uint16_t KavIcOpen(int32_t port , char* status)
{
    (void)port;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcClose(char* status)
{
    Fail(status);
    return 0x9920;
}

uint16_t KavIcCheckPassword(int32_t area , int32_t kind , const char* password, char* status)
{
    (void)area;
    (void)kind;
    (void)password;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcChangePassword(int32_t kind, const char* newPassword, char* status)
{
    (void)kind;
    (void)newPassword;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcReActivate(char* status)
{
    Fail(status);
    return 0x9920;
}

uint16_t KavIcGetSerialNo(uint8_t* serial , char* status)
{
    (void)serial;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcGetAreaName(char* slot0, char* slot1, char* slot2, char* slot3, char* slot4 , char* status)
{
    (void)slot0;
    (void)slot1;
    (void)slot2;
    (void)slot3;
    (void)slot4;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcSetAreaName(int32_t slot , const char* name , char* status)
{
    (void)slot;
    (void)name;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcChangeKey(int32_t keySlot , const uint8_t* value , char* status)
{
    (void)keySlot;
    (void)value;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcCheckEntryPin(int32_t area, const uint8_t* startupKey , char* status)
{
    (void)area;
    (void)startupKey;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcGetUserInfoEx(int32_t area, char* areaName , char* qdvNo , char* operatorId , char* expiry , char* keyName , uint8_t* sharedKeys , uint8_t* personalKeyC , uint8_t* personalKeyB , uint8_t* startupKey , char* status)
{
    (void)area;
    (void)areaName;
    (void)qdvNo;
    (void)operatorId;
    (void)expiry;
    (void)keyName;
    (void)sharedKeys;
    (void)personalKeyC;
    (void)personalKeyB;
    (void)startupKey;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcEncodeDataAnyKey(const uint8_t* key , int32_t length, const uint8_t* data, uint8_t* output, uint32_t* outValue, char* status)
{
    (void)key;
    (void)length;
    (void)data;
    (void)output;
    (void)outValue;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcDecodeDataAnyKey(const uint8_t* key, int32_t length, const uint8_t* data, uint8_t* output, int32_t zero, uint32_t value, char* status)
{
    (void)key;
    (void)length;
    (void)data;
    (void)output;
    (void)zero;
    (void)value;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcWriteFormatInfo(const uint8_t* dfinf1 , char* status)
{
    (void)dfinf1;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcCreateMVQ(const char* issuerPassword, const uint8_t* startupKey , const uint8_t* dfinf1 , char* status)
{
    (void)issuerPassword;
    (void)startupKey;
    (void)dfinf1;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcReadDfInf1MVQ(uint8_t* dfinf1 , char* status)
{
    (void)dfinf1;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcWriteDfInf1MVQ(const char* issuerPassword, const uint8_t* dfinf1 , char* status)
{
    (void)issuerPassword;
    (void)dfinf1;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcVerifyMVQ(const char* issuerPassword, char* status)
{
    (void)issuerPassword;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcDeleteMVQ(const char* issuerPassword, char* status)
{
    (void)issuerPassword;
    Fail(status);
    return 0x9920;
}

uint16_t KavIcDeleteFPMVQ(char* status)
{
    Fail(status);
    return 0x9920;
}

uint16_t KavIcUnlockIEFMVQ(char* status)
{
    Fail(status);
    return 0x9920;
}

uint16_t KavIcChangePasswordMVQ(const char* currentIssuerPassword, const char* newIssuerPassword, char* status)
{
    (void)currentIssuerPassword;
    (void)newIssuerPassword;
    Fail(status);
    return 0x9920;
}

}  // extern "C"
