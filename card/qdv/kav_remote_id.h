#pragma once
// The remote ID of a user is the card serial number as 16 hexadecimal digits;
// the remote update key is that number enciphered by the QDV under the
// remote key name, again as 16 hexadecimal digits.

#include <QString>

namespace kav {

// False with a message when the text is not 16 hexadecimal digits or the QDV
// fails; the output is in upper case.
[[nodiscard]] bool CipherRemoteId(const QString& remoteId, QString& remoteKey, QString& message);
[[nodiscard]] bool DecipherRemoteId(const QString& remoteKey, QString& remoteId, QString& message);

}  // namespace kav
