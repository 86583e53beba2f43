#pragma once
// The user's PC: applies a remote update file to the card in the reader as the
// program there would, and leaves the status file that the administrator's
// status check reads. The file's name, size, dates and three cipher layers
// are checked, then its user and serial against the name and the card; the
// area commands run through the card engine's area routines; any failure sets
// the status file's failure flag with its text.

#include <QByteArray>
#include <QDate>
#include <QString>

namespace kav {

struct RemoteApplyOptions {
    QString filePath;
    QString statusFolder;  // empty: beside the update file
    QByteArray password;   // the execution password (code page 932)
    QByteArray remoteKey;  // empty: made from the card's serial
    QDate today;           // the PC's date
    bool forceFailure = false;  // fail without touching the card
    QString failureText;        // the detail of a forced failure
};

struct RemoteApplyResult {
    bool applied = false;
    QString statusPath;  // empty when no status file could be written
    QString detail;      // why it failed
};

// 0 applied; 1 failed with a status file written; 2 the file's name is not
// that of a remote update file (nothing written); 3 the status file could not
// be written.
[[nodiscard]] int ApplyRemoteUpdateFile(const RemoteApplyOptions& options, RemoteApplyResult& result);

}  // namespace kav
