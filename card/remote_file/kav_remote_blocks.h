#pragma once
// The plain blocks of a remote update file and its name. The main block
// carries every area's command and slot; the second block only the logon
// area's change date of a forced owner-password change. Both are built from
// the driver's prepared records (kav_carvo_state.h) and the values given here.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <array>
#include <cstdint>

#include "core/state/kav_global.h"

namespace kav {

inline constexpr int kRemoteBlock40 = 7274;
inline constexpr int kRemoteBlock50 = 7277;
inline constexpr int kRemoteOuterHead = 19;  // start date, valid days, format mark

[[nodiscard]] constexpr int RemoteBlockSize(bool format50)
{
    return format50 ? kRemoteBlock50 : kRemoteBlock40;
}
[[nodiscard]] constexpr int RemoteFileSize(bool format50)
{
    return 2 * RemoteBlockSize(format50) + kRemoteOuterHead;
}

// Offset of an area's command in the main block; its slot follows it.
[[nodiscard]] int RemoteCommandOffset(int area, bool format50);

struct RemoteUser {
    bool format50 = false;
    QByteArray kavUserName;  // code page 932, without the NUL
    QByteArray serial;
    std::array<uint16_t, kAreaCount> updateWords{};
    uint16_t fingerprint = 0;
    bool fingerprintChanged = false;  // differs from the word the dialog found
    uint16_t versionMajor = 0;
    uint16_t versionMinor = 0;
    uint16_t versionRelease = 0;
    QByteArray startupKey;  // 8 bytes
};

[[nodiscard]] QByteArray BuildRemoteMainBlock(const RemoteUser& user);
// The block that rewrites only the logon area's change date.
[[nodiscard]] QByteArray BuildRemoteSecondBlock(const RemoteUser& user);

// The plain outer head: start date, valid days and the format mark.
[[nodiscard]] QByteArray BuildRemoteOuterHead(const QByteArray& startDate, const QByteArray& days, bool format50);

// Start date and valid days checked: eight digits of a real date, 1 to 4
// digits of at least one day. False when they do not hold.
[[nodiscard]] bool RemoteValidity(const QByteArray& startDate, const QByteArray& days, QDate& start, QDate& end);

// The folder of the files beside the database ("Remote Files").
[[nodiscard]] QString RemoteFilesFolder(const QString& dataFolder);

// "KD-<user>-<serial>-<today>": what the file's name says before its period
// of validity; empty when the user name or serial could not be used as part
// of a file name.
[[nodiscard]] QString RemoteFileKey(const QString& kavUserName, const QString& serial, const QDate& today);

// "KD-<user>-<serial>-<today>(<start>-<end>).dat"; empty when the user name or
// serial could not be used as part of a file name.
[[nodiscard]] QString RemoteFileName(const QString& kavUserName, const QString& serial, const QDate& today,
                                     const QDate& start, const QDate& end);

}  // namespace kav
