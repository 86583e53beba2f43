#pragma once
// What the user's PC reads of a remote update file before it touches the
// card: the parts of its name, the file's bytes with their three cipher
// layers taken off (the fixed remote key name and the remote update key over
// the whole file, the execution password over each of the two blocks), its
// format mark and dates, and then the area commands and records of the blocks
// and the trailer of the main block, put where the card engine's area
// routines take them.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>
#include <optional>

namespace kav {

struct UpdateFileName {
    QString user, serial, start, end;
};

// The parts of "KD-<user>-<SERIAL>-<yyyymmdd>(<start>-<end>).dat"; false for another name.
[[nodiscard]] bool ParseUpdateFileName(const QString& name, UpdateFileName& parts);

// The format of a file of that size: true for format 50, false for 40,
// nothing for another size.
[[nodiscard]] std::optional<bool> RemoteFileFormat(qsizetype size);

struct RemoteUpdateContent {
    bool format50 = false;
    QDate start;
    QDate end;
    QByteArray main;    // the main block, deciphered
    QByteArray second;  // the second block (the logon area's forced change), deciphered
};

// The file's bytes read as the PC reads them: size, the outer layers under
// the remote key name and the key, the format mark and the dates (which must
// be those of the name and hold today), then both blocks under the password,
// whose user and serial must be those of the name. False with the detail
// that the status file carries.
[[nodiscard]] bool ReadRemoteUpdateData(QByteArray data, const UpdateFileName& name, const QByteArray& key,
                                        const QByteArray& password, const QDate& today,
                                        RemoteUpdateContent& content, QString& detail);

// Puts the commands and slots of the main block (and the logon record of the
// second block) where the area routines take them.
void LoadAreaState(const QByteArray& main, const QByteArray& second, bool f50);

// The trailer of the main block: the database version and start-up key that a
// first fingerprint-card write stamps, the user's fingerprint-use word, and
// the issuer password that comes only when that word changed.
struct FingerprintChange {
    bool changed = false;
    uint16_t use = 0;
    QByteArray issuer;
};
[[nodiscard]] FingerprintChange LoadTrailer(const QByteArray& main, bool f50);

}  // namespace kav
