/*
 * The C interface of the ten card libraries: the one place that fixes every
 * procedure's signature. The programs include it to type their procedure
 * cells; the libraries include it so the compiler checks each definition.
 *
 * Conventions
 * - Text arguments are NUL-terminated code-page-932 byte strings; binary
 *   values (keys, serials, blocks) are fixed-size byte buffers.
 * - KAVQDV32 and KAVKWT procedures return a 16-bit status (0 = success) and
 *   write a status text into their last argument, a buffer of at least
 *   KAV_STATUS_SIZE bytes: four hexadecimal digits and a NUL ("0000" on
 *   success, "9920" no card in the reader, "6983" password locked ...).
 * - The other libraries return a 32-bit status, 0 on success.
 * - A null pointer, a wrong length or an unknown area number gives an error
 *   status; no procedure crashes on bad input.
 * Plain C, so that it can be included from C and C++ alike.
 */
#ifndef KAV_CARD_API_H
#define KAV_CARD_API_H

#include <stdint.h>

#if defined(KAV_CARD_BUILDING)
#define KAV_CARD_API __attribute__((visibility("default")))
#else
#define KAV_CARD_API
#endif

/* The procedures of each library, in the order the programs fetch them. */
/* clang-format off */
#define KAV_PROCS_KAVQDV32(X) \
    X(sios) \
    X(KavQdvCheckOperatorPassword) \
    X(KavQdvCheckKeyStatus) \
    X(KavQdvDataKeyCreate) \
    X(KavQdvNewDataKeyCreate) \
    X(KavQdvNewCipherDataAnyKey) \
    X(KavQdvNewDecipherDataAnyKey) \
    X(KavQdvCipherDataQdvKey)
#define KAV_PROCS_KAVKWT(X) \
    X(KavIcOpen) \
    X(KavIcClose) \
    X(KavIcCheckPassword) \
    X(KavIcChangePassword) \
    X(KavIcReActivate) \
    X(KavIcGetSerialNo) \
    X(KavIcGetAreaName) \
    X(KavIcSetAreaName) \
    X(KavIcChangeKey) \
    X(KavIcCheckEntryPin) \
    X(KavIcGetUserInfoEx) \
    X(KavIcEncodeDataAnyKey) \
    X(KavIcDecodeDataAnyKey) \
    X(KavIcWriteFormatInfo) \
    X(KavIcCreateMVQ) \
    X(KavIcReadDfInf1MVQ) \
    X(KavIcWriteDfInf1MVQ) \
    X(KavIcVerifyMVQ) \
    X(KavIcDeleteMVQ) \
    X(KavIcDeleteFPMVQ) \
    X(KavIcUnlockIEFMVQ) \
    X(KavIcChangePasswordMVQ)
#define KAV_PROCS_KAVICWNX(X) \
    X(KavIcWnxWriteUserInformationEx4) \
    X(KavIcWnxWriteUserInformationEx5) \
    X(KavIcWnxCheckPassword) \
    X(KavIcWnxChangePassword) \
    X(KavIcWnxSetData) \
    X(KavIcWnxGetUserInformationEx4) \
    X(KavIcWnxGetUserInformationEx5)
#define KAV_PROCS_KAVICYRT(X) \
    X(KavIcYrtCheckPassword) \
    X(KavIcYrtChangePassword) \
    X(KavIcYrtSetUserData) \
    X(KavIcYrtGetUserData)
#define KAV_PROCS_KAVPUM32(X) \
    X(KavPumEightResponseCreateMulti) \
    X(KavPumScrambleCreateMulti)
#define KAV_PROCS_KAVOXBET(X) \
    X(KavOxbetSocketEnd) \
    X(KavOxbetSocketStart) \
    X(KavOxbetTermEntry) \
    X(KavOxbetTermDelete) \
    X(KavOxbetAdminCheck) \
    X(KavOxbetAdminEntry) \
    X(KavOxbetAdminUpdate) \
    X(KavOxbetAdminDelete) \
    X(KavOxbetAdminGetInfo) \
    X(KavOxbetAuthGetChallenge) \
    X(KavOxbetAuthCheck)
#define KAV_PROCS_KAVVUDGR(X) \
    X(KavQloMakeEmergencyCode2) \
    X(KavQloMakeEmergencyPassVorda) \
    X(KavQloMakeEmergencyPassVorda20Length) \
    X(KavQloMakeEmergencyPassVordaOther)
#define KAV_PROCS_KAVCRYPT(X) \
    X(KavBase64Encode) \
    X(KavEncryptKey8Data) \
    X(KavDecryptKey8Data)
#define KAV_PROCS_KAVICZBE(X) \
    X(KavIcZbeCheckPassword) \
    X(KavIcZbeChangePassword) \
    X(KavIcZbeSetAreaName) \
    X(KavIcZbeSetData1) \
    X(KavIcZbeSetData2_Block) \
    X(KavIcZbeSetData2) \
    X(KavIcZbeSetData3) \
    X(KavIcZbeGetAreaName) \
    X(KavIcZbeGetData1) \
    X(KavIcZbeGetData2) \
    X(KavIcZbeGetData2_Block) \
    X(KavIcZbeGetData3)
#define KAV_PROCS_DUVOROV(X) \
    X(KavICCardRWSelect)
#define KAV_PROCS_ALL(X) \
    KAV_PROCS_KAVQDV32(X) \
    KAV_PROCS_KAVKWT(X) \
    KAV_PROCS_KAVICWNX(X) \
    KAV_PROCS_KAVICYRT(X) \
    KAV_PROCS_KAVPUM32(X) \
    KAV_PROCS_KAVOXBET(X) \
    KAV_PROCS_KAVVUDGR(X) \
    KAV_PROCS_KAVCRYPT(X) \
    KAV_PROCS_KAVICZBE(X) \
    KAV_PROCS_DUVOROV(X)
/* clang-format on */

#ifdef __cplusplus
extern "C" {
#endif

/* Buffer sizes the callers provide. */
enum {
    KAV_STATUS_SIZE = 5,        /* status text: 4 hex digits + NUL */
    KAV_SIOS_SIZE = 1024,       /* sios buffer */
    KAV_QDV_NO_SIZE = 5,        /* QDV number: 5 characters, no NUL */
    KAV_KEY_SIZE = 8,           /* every key, label and key name */
    KAV_SERIAL_SIZE = 8,        /* card serial number (binary) */
    KAV_AREA_NAME_SIZE = 17,    /* area-name slot: 16 bytes of text + NUL */
    KAV_DFINF1_SIZE = 16,       /* issue-information record */
    KAV_LOGON_DATA_SIZE = 128,  /* KavIcWnxSetData block */
    KAV_UAREA_BLOCK_SIZE = 512, /* one user-area block */
    KAV_EXT_DATA1_SIZE = 256,
    KAV_EXT_DATA2_SIZE = 1024,
    KAV_EXT_DATA2_BLOCK_SIZE = 256,
    KAV_EXT_DATA3_SIZE = 32,
    KAV_EMERGENCY_PASS_SIZE = 22, /* emergency password output */
    KAV_EMERGENCY_CODE_SIZE = 9,  /* emergency code output */
    KAV_DELETE_PATH_SIZE = 260    /* KavDeleteFile path buffer */
};

/* Logon-area field sizes of the Ex4 (format 40) and Ex5 (format 50) calls. */
enum {
    KAV_LOGON_USER_SIZE = 21,
    KAV_LOGON_WINPASS40_SIZE = 15,
    KAV_LOGON_WINPASS50_SIZE = 21,
    KAV_LOGON_EXPIRY_SIZE = 9,
    KAV_LOGON_DOMAIN_SIZE = 16,
    KAV_LOGON_GROUP40_SIZE = 33,
    KAV_LOGON_GROUP50_SIZE = 27,
    KAV_LOGON_ALIAS_SIZE = 17,
    KAV_LOGON_DATE_BLOCK_SIZE = 4,
    KAV_LOGON_VERSION_SIZE = 2
};

/* ---- 1. KAVQDV32.DLL: the secure card device (QDV) ---- */
KAV_CARD_API uint16_t sios(char* buffer /* KAV_SIOS_SIZE */);
KAV_CARD_API uint16_t KavQdvCheckOperatorPassword(const char* adminId, const char* password, uint16_t* outValue,
                                                  char* outQdvNo /* 5 */, char* status);
KAV_CARD_API uint16_t KavQdvCheckKeyStatus(const char* adminId, const char* password, char* status);
KAV_CARD_API uint16_t KavQdvDataKeyCreate(const char* adminId, const char* password, const uint8_t* label /* 8 */,
                                          const uint8_t* keyName /* 8 */, int32_t keyLength /* 8 */,
                                          uint8_t* outKey /* 8 */, char* status);
KAV_CARD_API uint16_t KavQdvNewDataKeyCreate(const char* label1 /* 8 */, const char* label2 /* 8 */,
                                             uint8_t* outKeyId /* 8 */, char* status);
KAV_CARD_API uint16_t KavQdvNewCipherDataAnyKey(int32_t length, const uint8_t* key /* first 8 bytes used */,
                                                int32_t mode /* 1 */, char* outQdvNo /* 5 */, const uint8_t* input,
                                                uint8_t* output /* length */, char* status);
KAV_CARD_API uint16_t KavQdvNewDecipherDataAnyKey(int32_t length, const uint8_t* key, int32_t mode,
                                                  char* outQdvNo /* 5 */, const uint8_t* input, uint8_t* output,
                                                  char* status);
KAV_CARD_API uint16_t KavQdvCipherDataQdvKey(const char* adminId, const char* password, const uint8_t* key /* 8 */,
                                             int32_t keyNumber /* 0..9 */, int32_t mode /* 1 */, int32_t length /* 8 */,
                                             const uint8_t* keyName /* 8 */, uint8_t* outValue /* 8 */, char* status);

/* ---- 2. KAVKWT.DLL: card session, standard areas, fingerprint-sensor format ---- */
KAV_CARD_API uint16_t KavIcOpen(int32_t port /* 0 */, char* status);
KAV_CARD_API uint16_t KavIcClose(char* status);
KAV_CARD_API uint16_t KavIcCheckPassword(int32_t area /* 0..3 */, int32_t kind /* 1 issuer, 0 owner */,
                                         const char* password, char* status);
KAV_CARD_API uint16_t KavIcChangePassword(int32_t kind, const char* newPassword, char* status);
KAV_CARD_API uint16_t KavIcReActivate(char* status);
KAV_CARD_API uint16_t KavIcGetSerialNo(uint8_t* serial /* 8 */, char* status);
KAV_CARD_API uint16_t KavIcGetAreaName(char* slot0, char* slot1, char* slot2, char* slot3, char* slot4 /* 17 each */,
                                       char* status);
KAV_CARD_API uint16_t KavIcSetAreaName(int32_t slot /* 0..4 */, const char* name /* up to 16 bytes */, char* status);
KAV_CARD_API uint16_t KavIcChangeKey(int32_t keySlot /* 0..14 */, const uint8_t* value /* 8 */, char* status);
KAV_CARD_API uint16_t KavIcCheckEntryPin(int32_t area, const uint8_t* startupKey /* 8 */, char* status);
KAV_CARD_API uint16_t KavIcGetUserInfoEx(int32_t area, char* areaName /* 17 */, char* qdvNo /* 5 */,
                                         char* operatorId /* 9 */, char* expiry /* 9 */, char* keyName /* 9 */,
                                         uint8_t* sharedKeys /* 72 */, uint8_t* personalKeyC /* 8 */,
                                         uint8_t* personalKeyB /* 8 */, uint8_t* startupKey /* 8 */, char* status);
KAV_CARD_API uint16_t KavIcEncodeDataAnyKey(const uint8_t* key /* first 8 bytes used */, int32_t length,
                                            const uint8_t* data, uint8_t* output, uint32_t* outValue, char* status);
KAV_CARD_API uint16_t KavIcDecodeDataAnyKey(const uint8_t* key, int32_t length, const uint8_t* data, uint8_t* output,
                                            int32_t zero, uint32_t value, char* status);
KAV_CARD_API uint16_t KavIcWriteFormatInfo(const uint8_t* dfinf1 /* 16 */, char* status);
KAV_CARD_API uint16_t KavIcCreateMVQ(const char* issuerPassword, const uint8_t* startupKey /* 8 */,
                                     const uint8_t* dfinf1 /* 16 */, char* status);
KAV_CARD_API uint16_t KavIcReadDfInf1MVQ(uint8_t* dfinf1 /* 16 */, char* status);
KAV_CARD_API uint16_t KavIcWriteDfInf1MVQ(const char* issuerPassword, const uint8_t* dfinf1 /* 16 */, char* status);
KAV_CARD_API uint16_t KavIcVerifyMVQ(const char* issuerPassword, char* status);
KAV_CARD_API uint16_t KavIcDeleteMVQ(const char* issuerPassword, char* status);
KAV_CARD_API uint16_t KavIcDeleteFPMVQ(char* status);
KAV_CARD_API uint16_t KavIcUnlockIEFMVQ(char* status);
KAV_CARD_API uint16_t KavIcChangePasswordMVQ(const char* currentIssuerPassword, const char* newIssuerPassword,
                                             char* status);

/* ---- 3. KAVICWNX.DLL: logon area ----
 * Write: passwords, version text ("40"/"50"), option byte A, the text fields
 * (sizes KAV_LOGON_*), the 8-byte start-up key value, the 4-byte date block,
 * option byte B. Read: the same fields out, the 2-byte area version and the
 * read status (0 read, 1 not issued or another version) in *outStatus. */
KAV_CARD_API int32_t KavIcWnxWriteUserInformationEx4(const char* currentIssuerPassword, const char* ownerPassword,
                                                     const char* newIssuerPassword, const char* version,
                                                     uint8_t optionA, const char* userName, const char* winPassword,
                                                     const char* domain, const char* group, const char* expiry,
                                                     const char* alias, const uint8_t* startupKey,
                                                     const uint8_t* dateBlock, uint8_t optionB);
KAV_CARD_API int32_t KavIcWnxWriteUserInformationEx5(const char* currentIssuerPassword, const char* ownerPassword,
                                                     const char* newIssuerPassword, const char* version,
                                                     uint8_t optionA, const char* userName, const char* winPassword,
                                                     const char* domain, const char* group, const char* expiry,
                                                     const char* alias, const uint8_t* startupKey,
                                                     const uint8_t* dateBlock, uint8_t optionB);
KAV_CARD_API int32_t KavIcWnxCheckPassword(int32_t kind, const char* password);
KAV_CARD_API int32_t KavIcWnxChangePassword(int32_t kind, const char* currentIssuerPassword, const char* newPassword);
KAV_CARD_API int32_t KavIcWnxSetData(const uint8_t* data /* 128 */);
KAV_CARD_API int32_t KavIcWnxGetUserInformationEx4(char* userName, char* winPassword, char* domain, char* group,
                                                   uint8_t* optionA, uint8_t* startupKey, char* alias, char* expiry,
                                                   uint8_t* dateBlock, uint8_t* optionB, uint8_t* areaVersion,
                                                   int32_t* outStatus);
KAV_CARD_API int32_t KavIcWnxGetUserInformationEx5(char* userName, char* winPassword, char* domain, char* group,
                                                   uint8_t* optionA, uint8_t* startupKey, char* alias, char* expiry,
                                                   uint8_t* dateBlock, uint8_t* optionB, uint8_t* areaVersion,
                                                   int32_t* outStatus);

/* ---- 4. KAVICYRT.DLL: user area ---- */
KAV_CARD_API int32_t KavIcYrtCheckPassword(int32_t kind, const char* password);
KAV_CARD_API int32_t KavIcYrtChangePassword(int32_t kind, const char* currentIssuerPassword, const char* newPassword);
KAV_CARD_API int32_t KavIcYrtSetUserData(int32_t block /* 0..2 */, const uint8_t* data /* 512 */);
KAV_CARD_API int32_t KavIcYrtGetUserData(int32_t block /* 0..2 */, uint8_t* data /* 512 */);

/* ---- 5. KAVPUM32.DLL: present, never called ---- */
KAV_CARD_API int32_t KavPumEightResponseCreateMulti(void);
KAV_CARD_API int32_t KavPumScrambleCreateMulti(void);

/* ---- 6. KAVOXBET.DLL: present, never called ---- */
KAV_CARD_API int32_t KavOxbetSocketEnd(void);
KAV_CARD_API int32_t KavOxbetSocketStart(void);
KAV_CARD_API int32_t KavOxbetTermEntry(void);
KAV_CARD_API int32_t KavOxbetTermDelete(void);
KAV_CARD_API int32_t KavOxbetAdminCheck(void);
KAV_CARD_API int32_t KavOxbetAdminEntry(void);
KAV_CARD_API int32_t KavOxbetAdminUpdate(void);
KAV_CARD_API int32_t KavOxbetAdminDelete(void);
KAV_CARD_API int32_t KavOxbetAdminGetInfo(void);
KAV_CARD_API int32_t KavOxbetAuthGetChallenge(void);
KAV_CARD_API int32_t KavOxbetAuthCheck(void);

/* ---- 7. KAVVUDGR.DLL: emergency logon passwords and codes ---- */
KAV_CARD_API int32_t KavQloMakeEmergencyCode2(const char* date /* "mmddyyyy" */, const uint8_t* startupKey /* 8 */,
                                              const char* computerName /* 65 */, char* outCode /* 9 */);
KAV_CARD_API int32_t KavQloMakeEmergencyPassVorda(const char* date, const char* winPassword /* 15 */,
                                                  char* outPassword /* 22 */);
KAV_CARD_API int32_t KavQloMakeEmergencyPassVorda20Length(const char* date, const char* winPassword /* 21 */,
                                                          char* outPassword /* 22 */);
KAV_CARD_API int32_t KavQloMakeEmergencyPassVordaOther(const char* date, const char* userName /* may be NULL */,
                                                       const char* winPassword, char* outPassword /* 22 */);

/* ---- 8. KAVCRYPT.DLL: 8-byte-key cipher, Base64, file deletion (also linked at build time) ---- */
KAV_CARD_API int32_t KavBase64Encode(int32_t mode /* 0 */, int32_t length, const uint8_t* input, int32_t* outLength,
                                     char* outText /* 4 * ceil(length / 3) + 1 */);
KAV_CARD_API int32_t KavEncryptKey8Data(const uint8_t* key /* 8 */, int32_t length, const uint8_t* input,
                                        uint8_t* output /* length */, int32_t* outLength);
KAV_CARD_API int32_t KavDecryptKey8Data(const uint8_t* key /* 8 */, int32_t length, const uint8_t* input,
                                        uint8_t* output /* length */, int32_t one /* 1 */, int32_t zero /* 0 */);
KAV_CARD_API int32_t KavDeleteFile(const char* path /* 260 */);

/* ---- 9. KAVICZBE.DLL: extension areas ---- */
KAV_CARD_API int32_t KavIcZbeCheckPassword(int32_t area /* 0..2 */, int32_t kind, const char* password);
KAV_CARD_API int32_t KavIcZbeChangePassword(int32_t area, int32_t kind, const char* currentIssuerPassword,
                                            const char* newPassword);
KAV_CARD_API int32_t KavIcZbeSetAreaName(int32_t area, const char* name /* up to 16 bytes */);
KAV_CARD_API int32_t KavIcZbeSetData1(const uint8_t* data /* 256 */);
KAV_CARD_API int32_t KavIcZbeSetData2_Block(int32_t block /* 0..3 */, const uint8_t* data /* 256 */);
KAV_CARD_API int32_t KavIcZbeSetData2(const uint8_t* data /* 1024 */);
KAV_CARD_API int32_t KavIcZbeSetData3(const uint8_t* data /* 32 */);
KAV_CARD_API int32_t KavIcZbeGetAreaName(char* slot0, char* slot1, char* slot2 /* 17 each */);
KAV_CARD_API int32_t KavIcZbeGetData1(uint8_t* data /* 256 */);
KAV_CARD_API int32_t KavIcZbeGetData2(uint8_t* data /* 1024 */);
KAV_CARD_API int32_t KavIcZbeGetData2_Block(int32_t block /* 0..3 */, uint8_t* data /* 256 */);
KAV_CARD_API int32_t KavIcZbeGetData3(uint8_t* data /* 32 */);

/* ---- 10. DUVOROV.DLL: reader choice ---- */
KAV_CARD_API int32_t KavICCardRWSelect(int32_t zero);

#ifdef __cplusplus
}
#endif

#endif /* KAV_CARD_API_H */
