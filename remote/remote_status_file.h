#pragma once
// The status file that the program at the user's PC leaves in the check
// folder after applying a remote update file: its name (the update file's name
// with ".log"), its 291-byte record enciphered under a key made per user, and
// the search for the file of one pending row.

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QString>
#include <cstdint>
#include <vector>

namespace kav {

namespace platform {
class ShareFolder;
}

inline constexpr int kStatusFileSize = 291;
inline constexpr int kStatusFlagOffset = 26;
inline constexpr int kStatusDetailOffset = 34;
inline constexpr int kStatusDetailSize = 257;

// Outcomes of ReadStatusFile.
enum StatusOutcome : int {
    kStatusUpdated = 1,  // found and read: the update was applied
    kStatusNoFile = 2,   // no status file
    kStatusFailed = 3,   // found and read: the update failed (with its detail)
    kStatusFound = 4,    // found, reading was not asked for
};

// The names a status file may have (matched case-sensitively).
[[nodiscard]] const QRegularExpression& StatusFileNamePattern();

// The date part of the search: the row's data date as yyyymmdd, whatever the
// locale's date format.
[[nodiscard]] QString StatusDateKey(const QDate& dataDate);
// "KD-<user>-<SERIAL>-<yyyymmdd>": the beginning of the status file names of
// one pending row; the serial is taken in upper case, as the files carry it.
[[nodiscard]] QString StatusFilePrefix(const QString& userName, const QString& serial, const QString& dateKey);

// The user's 8-byte status-file key: the name padded with blanks to 16
// characters, as UTF-8, enciphered under the remote-check key; its first 8
// bytes. False with the message of the failure.
[[nodiscard]] bool DeriveStatusFileKey(const QString& userName, QByteArray& key, QString& error);

struct StatusRecord {
    uint32_t flag = 0;  // 0: applied
    QString detail;
    QByteArray head;  // the remote side's first 26 bytes
    uint32_t extra = 0;  // the remote side's 4 bytes at 30
};

// The plain 291 bytes of a record, and the record read from them.
[[nodiscard]] QByteArray BuildStatusRecord(const StatusRecord& record);
[[nodiscard]] StatusRecord ParseStatusRecord(const QByteArray& plain);

// The status file's content for the user (enciphered). False with a message.
[[nodiscard]] bool EncipherStatusFile(const QString& userName, const StatusRecord& record, QByteArray& file,
                                      QString& error);

// A status file that a check has taken: "<its name>.<R>-<S>.consumed", R the
// data date of the pending row it settles and S the data date that row's
// outcome was written with (both yyyymmddhhmmss). It matches no status file's
// name, so it settles nothing unless it is given its name back.
struct TakenStatusFile {
    QString name;
    QString statusName;
    QString userName;
    QString serial;
    QString pendingStamp;
    QString settledStamp;
};
[[nodiscard]] QString TakenStatusName(const QString& statusName, const QString& pendingStamp,
                                      const QString& settledStamp);
// False when the name is not one that TakenStatusName gives.
[[nodiscard]] bool ParseTakenStatusName(const QString& name, TakenStatusFile& taken);

struct StatusFileResult {
    int outcome = kStatusNoFile;
    QString fileName;  // the file found (outcomes 1, 3, 4)
    QString detail;    // outcome 3
};

// The status files of a check folder, listed once for a whole run: the
// regular files of the folder itself whose name matches the pattern and whose
// size is 291 bytes, found by the part of their name before the dates (the
// prefix of StatusFilePrefix, letters compared without case). Of several for
// one prefix, the last one listed counts.
class StatusFolderIndex {
public:
    // Lists the folder; 0, or 9 with the error text (a folder that cannot be
    // listed is an error, never "no file").
    [[nodiscard]] int Load(platform::ShareFolder& folder, QString& error);
    // The file of a row's prefix; empty when there is none.
    [[nodiscard]] QString Find(const QString& prefix) const;
    // A status file that got its name back after the folder was listed.
    void Add(const QString& statusName);
    // The taken status files of the folder (of the size of a status file).
    [[nodiscard]] const std::vector<TakenStatusFile>& Taken() const { return m_taken; }

private:
    QHash<QString, QString> m_names;
    std::vector<TakenStatusFile> m_taken;
};

// Looks up the row's status file in the folder's index; with `reading` it is
// read and deciphered. The file is not deleted here: the caller deletes it
// once the outcome is stored. 0, or 9 with the error text.
[[nodiscard]] int ReadStatusFile(platform::ShareFolder& folder, const StatusFolderIndex& index,
                                 const QString& userName, const QString& prefix, bool reading,
                                 StatusFileResult& result, QString& error);
// The same for one row alone: the folder listed for it.
[[nodiscard]] int ReadStatusFile(platform::ShareFolder& folder, const QString& userName, const QString& prefix,
                                 bool reading, StatusFileResult& result, QString& error);

// Deletes a consumed status file; false with the text of the status
// (Format("%.2d")) when it could not be deleted.
[[nodiscard]] bool DeleteStatusFile(platform::ShareFolder& folder, const QString& fileName, QString& error);

}  // namespace kav
