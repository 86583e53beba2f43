// Minimal procedures of the simulated KAVQDV32.DLL: present and harmless.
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

uint16_t sios(char* buffer)
{
    Fail(buffer);
    return 0x9920;
}

uint16_t KavQdvCheckOperatorPassword(const char* adminId, const char* password, uint16_t* outValue, char* outQdvNo , char* status)
{
    (void)adminId;
    (void)password;
    (void)outValue;
    (void)outQdvNo;
    Fail(status);
    return 0x9920;
}

uint16_t KavQdvCheckKeyStatus(const char* adminId, const char* password, char* status)
{
    (void)adminId;
    (void)password;
    Fail(status);
    return 0x9920;
}

uint16_t KavQdvDataKeyCreate(const char* adminId, const char* password, const uint8_t* label , const uint8_t* keyName , int32_t keyLength , uint8_t* outKey , char* status)
{
    (void)adminId;
    (void)password;
    (void)label;
    (void)keyName;
    (void)keyLength;
    (void)outKey;
    Fail(status);
    return 0x9920;
}

uint16_t KavQdvNewDataKeyCreate(const char* label1 , const char* label2 , uint8_t* outKeyId , char* status)
{
    (void)label1;
    (void)label2;
    (void)outKeyId;
    Fail(status);
    return 0x9920;
}

uint16_t KavQdvNewCipherDataAnyKey(int32_t length, const uint8_t* key , int32_t mode , char* outQdvNo , const uint8_t* input, uint8_t* output , char* status)
{
    (void)length;
    (void)key;
    (void)mode;
    (void)outQdvNo;
    (void)input;
    (void)output;
    Fail(status);
    return 0x9920;
}

uint16_t KavQdvNewDecipherDataAnyKey(int32_t length, const uint8_t* key, int32_t mode, char* outQdvNo , const uint8_t* input, uint8_t* output, char* status)
{
    (void)length;
    (void)key;
    (void)mode;
    (void)outQdvNo;
    (void)input;
    (void)output;
    Fail(status);
    return 0x9920;
}

uint16_t KavQdvCipherDataQdvKey(const char* adminId, const char* password, const uint8_t* key , int32_t keyNumber , int32_t mode , int32_t length , const uint8_t* keyName , uint8_t* outValue , char* status)
{
    (void)adminId;
    (void)password;
    (void)key;
    (void)keyNumber;
    (void)mode;
    (void)length;
    (void)keyName;
    (void)outValue;
    Fail(status);
    return 0x9920;
}

}  // extern "C"
