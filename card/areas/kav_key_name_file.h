#pragma once
// Shared-key name files: the readable names of the nine shared keys of one
// standard area, enciphered under keys made from the start-up key value and
// the area's name, in a file "KAV_" + area name + ".kvk" that the
// administrator hands to the users' PCs.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace kav {

inline constexpr int kKeyNameSlot = 16;
inline constexpr int kKeyNameBlock = 144;  // nine 16-byte slots
inline constexpr int kKeyNameFileSize = kKeyNameBlock + 4;

// The dialog's working record.
struct TKavKeyNameRec {
    char areaName[kKeyNameSlot] = {};
    uint8_t block[kKeyNameBlock] = {};  // enciphered
    uint32_t value = 0;                 // returned beside the cipher text, needed to decipher
};

// Slot 0: the area name; slots 1..9: key names 0..8 (code page 932, any length).
using KeyNameSlots = std::array<QByteArray, 10>;

// 0 on success, else Kind OR Code with gResult set.
[[nodiscard]] uint32_t EncodeKeyNameData(const KeyNameSlots& input, TKavKeyNameRec& record);
// Deciphers under record.areaName; output slot 0 the area name, 1..9 the names.
[[nodiscard]] uint32_t DecodeKeyNameData(const TKavKeyNameRec& record, KeyNameSlots& output);

// The file of an area in a folder.
[[nodiscard]] QString KeyNameFilePath(const QString& folder, const QString& areaName);
// The area name a file's name gives: without "KAV_" and the extension.
[[nodiscard]] QString AreaNameOfKeyNameFile(const QString& path);

// Writes the 148 bytes through a temporary file renamed over the target.
[[nodiscard]] bool WriteKeyNameFile(const QString& path, const TKavKeyNameRec& record, QString& message);
// Reads the block and the value (the area name is the caller's).
[[nodiscard]] bool ReadKeyNameFile(const QString& path, TKavKeyNameRec& record, QString& message);

// The checks of an area name before its file is written; empty when it passes.
[[nodiscard]] QString CheckKeyNameAreaName(const QString& areaName);
// A name taken from a file's name must be usable as an area name: not
// empty and at most 16 bytes in code page 932.
[[nodiscard]] bool IsUsableAreaName(const QString& areaName);

// The initial text of key-name edit i: "共有キー" and the digit.
[[nodiscard]] QString InitialKeyName(int index);
// Whether edit i shows its text in grey: the initial text, not changed.
[[nodiscard]] bool KeyNameIsGrey(int index, const QString& text, bool changed);

}  // namespace kav
