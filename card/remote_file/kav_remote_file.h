#pragma once
// Writing a remote update file: the two plain blocks enciphered under the
// execution password, the outer block under the remote key and again under
// the fixed remote key name, into "Remote Files" beside the database. The file
// waits under a temporary name until its user's row is committed and only
// then replaces an earlier file of its name (kav_staged_files.h): no user's
// PC can apply a file that the register does not know, and a failure leaves
// neither a part of a file nor the loss of an earlier one.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <cstdint>

#include "card/remote_file/kav_remote_blocks.h"

namespace kav {

// Location codes of the four cipher layers.
inline constexpr uint32_t kRemoteLocMainBlock = 0x0E010001;
inline constexpr uint32_t kRemoteLocSecondBlock = 0x0E010002;
inline constexpr uint32_t kRemoteLocOuterKey = 0x0E010003;
inline constexpr uint32_t kRemoteLocOuterName = 0x0E010004;

// The parameters of the remote dialogs, code page 932 without the NUL.
struct RemoteParams {
    QByteArray key;        // the remote update key (16 characters)
    QByteArray password;   // the execution password (at most 8)
    QByteArray startDate;  // "yyyymmdd"
    QByteArray days;       // 1 to 4 digits
};

struct RemoteTarget {
    QString dataFolder;      // the database's folder
    bool copyDated = false;  // one folder per start date
    QDate today;             // the day in the file's name: that of its user's row
};

// Builds and enciphers the file's content and makes its folder.
// withSecondBlock: the logon area's change date goes along (forced
// owner-password change). On success `path` is the file's full path.
[[nodiscard]] bool BuildRemoteUpdateFile(const RemoteUser& user, bool withSecondBlock, const RemoteParams& params,
                                         const RemoteTarget& target, QString& path, QByteArray& content,
                                         QString& message);
// Builds the file and stages it for the commit of its user's row.
[[nodiscard]] bool WriteRemoteUpdateFile(const RemoteUser& user, bool withSecondBlock, const RemoteParams& params,
                                         const RemoteTarget& target, QString& path, QString& message);

// One layer: the data enciphered by the QDV under the key (the key's text,
// of which the QDV uses what it needs). False with the QDV message at the
// location.
[[nodiscard]] bool RemoteCipherLayer(QByteArray& data, const QByteArray& key, uint32_t location, QString& message);
// The layer taken off again (the program at the user's PC); false when the
// QDV refuses.
[[nodiscard]] bool RemoteDecipherLayer(QByteArray& data, const QByteArray& key);

}  // namespace kav
