#pragma once
// The fixed-size blocks that the card libraries take and return for each
// card area, and the card's issue-information record DFINF1. They are byte
// images: packed, little-endian, sizes checked at compile time, so the same
// bytes go to the card and into a remote update file.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/state/kav_global.h"  // kAreaCount

namespace kav {

static_assert(std::endian::native == std::endian::little, "card records are little-endian byte images");

// The nine areas in their fixed order; every per-area array uses it.
enum KavArea : int {
    AreaStd1 = 0,
    AreaStd2 = 1,
    AreaStd3 = 2,
    AreaStd4 = 3,
    AreaLogon = 4,
    AreaUArea = 5,
    AreaExt1 = 6,
    AreaExt2 = 7,
    AreaExt3 = 8,
};

// A flag field of a record: -1 set, 0 clear.
inline constexpr int32_t kFlagSet = -1;
inline constexpr int32_t kFlagClear = 0;

inline constexpr int kPasswordField = 17;  // 16 bytes of text and the NUL
inline constexpr int kAreaNameField = 17;
inline constexpr int kKeyBytes = 8;
inline constexpr int kSharedKeyCount = 9;

#pragma pack(push, 1)

// The head that begins every area record.
struct TKavAreaPassHead {
    char currentIssuer[kPasswordField];
    char newIssuer[kPasswordField];
    char owner[kPasswordField];
};

// Handed to the password-change routines; never written to a card as a whole.
struct TKavPassChangeRec {
    TKavAreaPassHead head;
    int32_t changeIssuer;  // set only for the issuer password change
    int32_t changeOwner;   // always set
    int32_t enable[kAreaCount];
};

struct TKavDeleteRec {
    char currentIssuer[kPasswordField];
};

// The shared keys of a standard area; also the unit of the key cache.
struct TKavKeyEntry {
    char keyName[9];
    int32_t keyFlags[kSharedKeyCount];
    uint8_t keys[kSharedKeyCount][kKeyBytes];
};

struct TKavStdAreaRec {
    TKavAreaPassHead head;
    char qdvNo[5];  // exactly five characters, no NUL
    char areaName[kAreaNameField];
    uint8_t startupKey[kKeyBytes];
    char expiry[9];
    char operatorId[9];
    uint8_t personalKeyB[kKeyBytes];
    uint8_t personalKeyC[kKeyBytes];
    TKavKeyEntry key;
};

// The 41-byte block that follows the function flags in the logon record and
// is also kept in the logon row's data at bytes 24 to 64.
struct TKavPwChangeBlock {
    char changeDate[9];  // "yyyymmdd"
    int32_t userAreaFlag;
    int32_t reserved[7];
};

// The part of the logon record from the alias on; same offsets in both formats.
struct TKavLogonTail {
    char alias[17];
    uint8_t startupKey[kKeyBytes];
    int32_t reserved0;
    int32_t function4;
    int32_t function2;
    int32_t function1;
    int32_t reservedA[4];
    TKavPwChangeBlock pwChange;
};

struct TKavLogonAreaRec40 {
    TKavAreaPassHead head;
    char userName[21];
    char winPassword[15];
    char expiry[9];
    char domain[16];
    char groupText[33];
    TKavLogonTail tail;
};

struct TKavLogonAreaRec50 {
    TKavAreaPassHead head;
    char userName[21];
    char winPassword[21];
    char expiry[9];
    char domain[16];
    char groupText[27];
    TKavLogonTail tail;
    char version[3];  // zero when written; a read puts the card's version here
};

inline constexpr int kUserAreaBlock = 512;

struct TKavUserAreaRec {
    TKavAreaPassHead head;
    uint8_t blocks[3][kUserAreaBlock];  // block 0 is never filled
};

inline constexpr int kExtData1 = 256;
inline constexpr int kExtData2 = 1024;
inline constexpr int kExtData2Block = 256;
inline constexpr int kExtData3 = 32;

struct TKavExtAreaRec {
    TKavAreaPassHead head;
    char areaName[kAreaNameField];
    uint8_t data1[kExtData1];
    int32_t data2BlockFlag;  // set: Data2 goes to the card in four blocks
    uint8_t data2[kExtData2];
    uint8_t data3[kExtData3];
};

// The card's issue-information record.
struct TKavDfInf1 {
    uint8_t cardKind;             // 'B' fingerprint sensor, 'N' normal; 'F' in memory for any other
    uint8_t written;              // 1 when written (0 in the reset block)
    uint8_t fingerprint;          // 0 fingerprint used, 0x90 not used
    uint8_t cardOwned[4];         // kept as the card returned them
    uint8_t issueDate[3];         // packed decimal yy, mm, dd
    uint8_t versionMajor;         // 0x20 | major
    uint8_t versionMinorRelease;  // minor * 16 | release
    uint16_t issuedBits;
    uint16_t lockedBits;
};

#pragma pack(pop)

static_assert(sizeof(TKavAreaPassHead) == 51);
static_assert(sizeof(TKavPassChangeRec) == 95);
static_assert(offsetof(TKavPassChangeRec, enable) == 59);
static_assert(sizeof(TKavDeleteRec) == 17);
static_assert(sizeof(TKavKeyEntry) == 117);
static_assert(offsetof(TKavKeyEntry, keys) == 45);
static_assert(sizeof(TKavStdAreaRec) == 232);
static_assert(offsetof(TKavStdAreaRec, qdvNo) == 51);
static_assert(offsetof(TKavStdAreaRec, areaName) == 56);
static_assert(offsetof(TKavStdAreaRec, startupKey) == 73);
static_assert(offsetof(TKavStdAreaRec, expiry) == 81);
static_assert(offsetof(TKavStdAreaRec, operatorId) == 90);
static_assert(offsetof(TKavStdAreaRec, personalKeyB) == 99);
static_assert(offsetof(TKavStdAreaRec, personalKeyC) == 107);
static_assert(offsetof(TKavStdAreaRec, key) == 115);
static_assert(sizeof(TKavPwChangeBlock) == 41);
static_assert(sizeof(TKavLogonAreaRec40) == 243);
static_assert(sizeof(TKavLogonAreaRec50) == 246);
static_assert(offsetof(TKavLogonAreaRec40, winPassword) == 72);
static_assert(offsetof(TKavLogonAreaRec40, expiry) == 87);
static_assert(offsetof(TKavLogonAreaRec50, expiry) == 93);
static_assert(offsetof(TKavLogonAreaRec40, domain) == 96);
static_assert(offsetof(TKavLogonAreaRec50, domain) == 102);
static_assert(offsetof(TKavLogonAreaRec40, groupText) == 112);
static_assert(offsetof(TKavLogonAreaRec50, groupText) == 118);
static_assert(offsetof(TKavLogonAreaRec40, tail) == 145);
static_assert(offsetof(TKavLogonAreaRec50, tail) == 145);
static_assert(offsetof(TKavLogonAreaRec40, tail.startupKey) == 162);
static_assert(offsetof(TKavLogonAreaRec40, tail.function4) == 174);
static_assert(offsetof(TKavLogonAreaRec40, tail.function1) == 182);
static_assert(offsetof(TKavLogonAreaRec40, tail.pwChange) == 202);
static_assert(offsetof(TKavLogonAreaRec40, tail.pwChange.userAreaFlag) == 211);
static_assert(offsetof(TKavLogonAreaRec50, version) == 243);
static_assert(sizeof(TKavUserAreaRec) == 1587);
static_assert(offsetof(TKavUserAreaRec, blocks[1]) == 563);
static_assert(offsetof(TKavUserAreaRec, blocks[2]) == 1075);
static_assert(sizeof(TKavExtAreaRec) == 1384);
static_assert(offsetof(TKavExtAreaRec, data1) == 68);
static_assert(offsetof(TKavExtAreaRec, data2BlockFlag) == 324);
static_assert(offsetof(TKavExtAreaRec, data2) == 328);
static_assert(offsetof(TKavExtAreaRec, data3) == 1352);
static_assert(sizeof(TKavDfInf1) == 16);
static_assert(offsetof(TKavDfInf1, issueDate) == 7);
static_assert(offsetof(TKavDfInf1, issuedBits) == 12);
static_assert(offsetof(TKavDfInf1, lockedBits) == 14);

}  // namespace kav
