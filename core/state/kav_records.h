#pragma once
// Row records exchanged between the dialogs, the card engine and the database
// layer, and the byte layouts of the blocks stored in the database.
//
// Text fields are code-page-932 byte arrays, NUL-terminated and NUL-padded;
// a field of n bytes holds at most n - 1 bytes of text. Integers are
// little-endian. The stored blocks are packed so that their fields sit at the
// offsets the file format fixes; the static_asserts below hold them there.

#include "core/state/kav_global.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kav {

// Area numbers 0 to 8: std1..std4, logon, uarea, ext1..ext3 (kAreaCount,
// kStdAreaCount and kExtAreaCount in kav_global.h).
inline constexpr int kAreaLogon = 4;
inline constexpr int kAreaUArea = 5;
inline constexpr int kAreaExt1 = 6;

// Sizes of the stored blocks.
inline constexpr int kUserDataSize = 392;
inline constexpr int kStdDataSize = 257;
inline constexpr int kLogonDataSize = 255;
inline constexpr int kUAreaDataSize = 520;
inline constexpr int kExtDataSize = 255;
inline constexpr int kVersionDataSize = 254;
inline constexpr int kSettingsBlockSize = 2561;
inline constexpr int kListColumnCount = 15;
inline constexpr int kQdvKeySize = 9;
inline constexpr int kCheckValueSize = 8;
inline constexpr int kMaxAreaNames = 100000;

#pragma pack(push, 1)

// The Windows time record: eight unsigned 16-bit fields.
struct TKavSystemTime {
    uint16_t wYear;
    uint16_t wMonth;
    uint16_t wDayOfWeek;
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};
static_assert(sizeof(TKavSystemTime) == 16);

// user_data: the user block, enciphered under the key name when stored.
struct TKavUserData {
    uint8_t checkValue[8];   // the database check value, set just before enciphering
    uint8_t pad8;            //
    char kav_username[21];   // copy of the user name
    char serialno[17];       // copy of the card serial number
    char issuerPwCheck[17];  // 16 hexadecimal characters and a NUL
    char16_t remark[129];    // UTF-16LE, at most 128 characters and a NUL
    int16_t fingerprint;     // 1 when the user authenticates by fingerprint
    uint16_t cardKind;       // 1 normal, 2 fingerprint sensor, 999 other format
    uint16_t invalidating;   // 9 while the user's card is being invalidated
    uint8_t rest[64];
};
static_assert(sizeof(TKavUserData) == kUserDataSize);
static_assert(offsetof(TKavUserData, kav_username) == 9);
static_assert(offsetof(TKavUserData, serialno) == 30);
static_assert(offsetof(TKavUserData, issuerPwCheck) == 47);
static_assert(offsetof(TKavUserData, remark) == 64);
static_assert(offsetof(TKavUserData, fingerprint) == 322);
static_assert(offsetof(TKavUserData, cardKind) == 324);
static_assert(offsetof(TKavUserData, invalidating) == 326);

// std_data: nine '0'/'1' shared-key characters, then the personal-key flag.
struct TKavStdData {
    char sharedKeys[9];  // one per shared key 0 to 8; '1' = written to the area
    uint8_t pad9;
    uint8_t personalKeys;  // 1 when the area gets personal keys
    uint8_t rest[246];
};
static_assert(sizeof(TKavStdData) == kStdDataSize);
static_assert(offsetof(TKavStdData, personalKeys) == 10);

// logon_data.
struct TKavLogonData {
    char windowsPassword[21];     // at most 20 bytes
    uint8_t windowsPasswordAuto;  // 1 when generated automatically
    int16_t ownerPwForce;         // 0, 1 or 2
    char ownerPwChangeDate[9];    // "29991231" none, "20000101" at the next logon
    int32_t hasUserArea;          // -1 when the user has a user area, else 0
    int32_t reserved[7];
    uint8_t rest[190];
};
static_assert(sizeof(TKavLogonData) == kLogonDataSize);
static_assert(offsetof(TKavLogonData, windowsPasswordAuto) == 21);
static_assert(offsetof(TKavLogonData, ownerPwForce) == 22);
static_assert(offsetof(TKavLogonData, ownerPwChangeDate) == 24);
static_assert(offsetof(TKavLogonData, hasUserArea) == 33);
static_assert(offsetof(TKavLogonData, reserved) == 37);

// uarea_data: path of the account information file, UTF-16LE.
struct TKavUAreaData {
    char16_t accountFile[260];  // at most 259 characters and a NUL
};
static_assert(sizeof(TKavUAreaData) == kUAreaDataSize);

// ext_data: all zero as the program fills it.
struct TKavExtData {
    uint8_t bytes[kExtDataSize];
};
static_assert(sizeof(TKavExtData) == kExtDataSize);

// version_data.
struct TKavVersionData {
    char issuerPwFixed[2];  // "1" or "0" and a NUL
    char logonFormat[3];    // "40" or "50" and a NUL
    uint8_t rest[249];
};
static_assert(sizeof(TKavVersionData) == kVersionDataSize);
static_assert(offsetof(TKavVersionData, logonFormat) == 2);

// settings_datas: the stored part of the settings record.
struct TKavSettingsBlock {
    int32_t issueTogether[9];          // std1..std4, logon, uarea, ext1..ext3
    int32_t ownerPwForce;              // force the owner-password change
    int32_t ownerPwForceNext;          // ... at the next logon
    int32_t hideForceDialog;           // do not show the forced-change dialog at start-up
    char fixedStdNames[4][33];         // fixed names of standard areas 1 to 4
    int32_t registerSubcode;           // register a subcode with each standard-area name
    char fixedGroupNames[257];         // fixed logon groups, comma list
    int32_t winPassAuto;               // Windows passwords generated automatically
    int32_t winPassNoUpdate;           // keep the Windows password when the logon area is updated
    char excludedExtNames[257];        // extension areas excluded from data updates, comma list
    int32_t remoteCheckMode;           // how remote status files are reached, 0 or 1
    char remoteCheckPath[257];         // folder or share of the remote status files
    uint8_t remoteCheckUser[21];       // enciphered by the crypto library
    uint8_t remoteCheckPassword[129];  // enciphered by the crypto library
    int32_t remoteStartDate;           // yyyymmdd as a number
    int32_t remoteDays;                // valid days of remote updates
    char backupFolder[257];            // folder for automatic backups
    char remoteCopyFolder[257];        // folder remote update files are copied into
    uint8_t backupUser[21];            // enciphered by the crypto library
    uint8_t backupPassword[129];       // enciphered by the crypto library
    int32_t emgComputerNameRequired;   // emergency codes need a computer name
    uint8_t reserved[768];             // written back as read
};
static_assert(sizeof(TKavSettingsBlock) == kSettingsBlockSize);
static_assert(offsetof(TKavSettingsBlock, ownerPwForce) == 36);
static_assert(offsetof(TKavSettingsBlock, ownerPwForceNext) == 40);
static_assert(offsetof(TKavSettingsBlock, hideForceDialog) == 44);
static_assert(offsetof(TKavSettingsBlock, fixedStdNames) == 48);
static_assert(offsetof(TKavSettingsBlock, registerSubcode) == 180);
static_assert(offsetof(TKavSettingsBlock, fixedGroupNames) == 184);
static_assert(offsetof(TKavSettingsBlock, winPassAuto) == 441);
static_assert(offsetof(TKavSettingsBlock, winPassNoUpdate) == 445);
static_assert(offsetof(TKavSettingsBlock, excludedExtNames) == 449);
static_assert(offsetof(TKavSettingsBlock, remoteCheckMode) == 706);
static_assert(offsetof(TKavSettingsBlock, remoteCheckPath) == 710);
static_assert(offsetof(TKavSettingsBlock, remoteCheckUser) == 967);
static_assert(offsetof(TKavSettingsBlock, remoteCheckPassword) == 988);
static_assert(offsetof(TKavSettingsBlock, remoteStartDate) == 1117);
static_assert(offsetof(TKavSettingsBlock, remoteDays) == 1121);
static_assert(offsetof(TKavSettingsBlock, backupFolder) == 1125);
static_assert(offsetof(TKavSettingsBlock, remoteCopyFolder) == 1382);
static_assert(offsetof(TKavSettingsBlock, backupUser) == 1639);
static_assert(offsetof(TKavSettingsBlock, backupPassword) == 1660);
static_assert(offsetof(TKavSettingsBlock, emgComputerNameRequired) == 1789);
static_assert(offsetof(TKavSettingsBlock, reserved) == 1793);

// The settings record of the open database: 15 list-column flags (stored as
// the text list_showcolumns), then the stored block.
struct TKavSettings {
    uint8_t listColumns[kListColumnCount];
    TKavSettingsBlock stored;
};
static_assert(sizeof(TKavSettings) == kListColumnCount + kSettingsBlockSize);
static_assert(offsetof(TKavSettings, stored) == 15);

#pragma pack(pop)

// One area slot of the user row.
struct TKavAreaSlot {
    uint16_t update = 0;  // 1 = the operation touches the area
    uint16_t status = 0;  // 0 to 6: nothing, insert, change, remove, issue, update, delete
    int32_t auto_ = 0;    // id of the area row, 0 = none
};

struct TKavUserRow {
    int32_t user_auto = 0;
    char kav_username[21] = {};
    char serialno[17] = {};
    int16_t data_status = 0;
    int16_t key_status = 0;
    TKavSystemTime data_date = {};
    TKavSystemTime key_date = {};
    TKavAreaSlot areas[kAreaCount] = {};
    TKavUserData user_data = {};
    int16_t issue_status = 0;
};

struct TKavStdRow {
    int32_t std_auto = 0;
    char qdv_no[5] = {};  // five characters, no terminating NUL
    int16_t area_no = 0;
    int32_t areaname_auto = 0;
    char operator_id[9] = {};
    char invalid_date[9] = {};
    int16_t s_pin = 0;
    int16_t h_pin = 0;
    TKavStdData std_data = {};
};

struct TKavLogonRow {
    int32_t logon_auto = 0;
    char qdv_no[5] = {};
    char username[21] = {};
    char fullname[49] = {};
    char comment[49] = {};
    char domain[16] = {};
    char group[33] = {};  // group name, ";" and the function flags
    int32_t function = 0;
    char invalid_date[9] = {};
    char extcode[5] = {};
    char alias[17] = {};
    int16_t s_pin = 0;
    int16_t h_pin = 0;
    TKavLogonData logon_data = {};
};

struct TKavUAreaRow {
    int32_t uarea_auto = 0;
    char qdv_no[5] = {};
    char invalid_date[9] = {};
    int16_t s_pin = 0;
    int16_t h_pin = 0;
    TKavUAreaData uarea_data = {};
};

struct TKavExtRow {
    int32_t ext_auto = 0;
    char qdv_no[5] = {};
    char invalid_date[9] = {};
    char16_t filename[261] = {};  // path of the extension-area file, NUL-terminated
    char areaname[17] = {};
    int16_t s_pin = 0;
    int16_t h_pin = 0;
    TKavExtData ext_data = {};
};

struct TKavAreaNameRow {
    int32_t areaname_auto = 0;
    char areaname[17] = {};
    char subcode[9] = {};
};

struct TKavVersionRow {
    uint16_t major = 0;
    uint16_t minor = 0;
    uint16_t release = 0;
    TKavVersionData version_data = {};
};

// The bytes of a stored block, for binding as a blob.
template <typename T>
QByteArray BlockBytes(const T& block)
{
    return QByteArray(reinterpret_cast<const char*>(&block), int(sizeof(T)));
}

// Copies up to the block's size of the bytes over it; bytes the source lacks
// are left as they are.
template <typename T>
void CopyBlockFrom(T& block, const QByteArray& bytes)
{
    std::memcpy(&block, bytes.constData(), std::min(sizeof(T), size_t(bytes.size())));
}

// The default list-column text of a database.
inline constexpr const char* kDefaultListColumns = "111000000000011";

// Sets the stored part of the settings to the defaults of a new database.
// The Windows-password-automatic flag and the reserved bytes keep their
// values; the excluded extension-area names are the caller's.
void SetNewSettingsDefaults(TKavSettingsBlock& block);

// Clears the whole record and sets the defaults a database without a settings
// row reads as (the excluded names are the caller's).
void SetReadSettingsDefaults(TKavSettings& settings);

// The list flags from a stored list_showcolumns text: '0' clears a flag, any
// other character sets it; flags past the end of a short text are cleared.
void ListColumnsFromText(TKavSettings& settings, const char* text, int length);
// The list flags as the 15-character text ('1' for flag value 1, else '0').
void ListColumnsToText(const TKavSettings& settings, char (&text)[kListColumnCount + 1]);

}  // namespace kav
