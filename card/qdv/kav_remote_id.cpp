/*
 * Converts a remote ID to its remote key and back by running 8 bytes, written as 16 hex digits,
 * through a QDV procedure with the configured key name. Both directions share Transform and differ
 * only in the procedure and in the message for bad input. Success fills the output and failure
 * fills the message, leaving the other string alone.
 */
#include "card/qdv/kav_remote_id.h"

#include <array>
#include <cstring>

#include "card/qdv/qdv_call.h"
#include "core/state/card_system_config.h"
#include "core/binding/kav_lib.h"

namespace kav {
namespace {

constexpr int kRemoteIdBytes = 8;

bool IsHex16(const QString& text)
{
    // The length test also turns away empty input, and the loop accepts ASCII digits only, so
    // full-width ones fail.
    if (text.size() != 2 * kRemoteIdBytes) {
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'))) {
            return false;
        }
    }
    return true;
}

using AnyKeyCipher = decltype(&::KavQdvNewCipherDataAnyKey);

bool Transform(AnyKeyCipher cipher, const QString& input, QString& output, QString& message, const char* invalidMessage)
{
    if (!IsHex16(input)) {
        message = QString::fromUtf8(invalidMessage);
        return false;
    }
    if (!cipher) {
        GetErrorMessage(kKindSystem, qdv::kNoProcedure, 0, message);
        return false;
    }
    // fromHex skips characters that are not hex digits, so it is the check above that guarantees
    // the 8 bytes the cipher reads.
    const QByteArray in = QByteArray::fromHex(input.toLatin1());
    std::array<std::uint8_t, kRemoteIdBytes> out{};
    char qdvNo[KAV_QDV_NO_SIZE] = {};
    char status[KAV_STATUS_SIZE] = {};
    const QByteArray& key = CardSystem().RemoteKeyName;
    const std::uint16_t rc = cipher(kRemoteIdBytes, reinterpret_cast<const std::uint8_t*>(key.constData()), 1, qdvNo,
                                    reinterpret_cast<const std::uint8_t*>(in.constData()), out.data(), status);
    if (rc != 0) {
        // Only the last two digits of the status identify a QDV status.
        GetQdvErrorText(QString::fromLatin1(status + 2, 2), "0", message);
        return false;
    }
    // Input may be in either case, but the result is upper case: the bytes 0a ff read "0AFF".
    output =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out.data()), kRemoteIdBytes).toHex().toUpper());
    return true;
}

}  // namespace

bool CipherRemoteId(const QString& remoteId, QString& remoteKey, QString& message)
{
    return Transform(proc::KavQdvNewCipherDataAnyKey, remoteId, remoteKey, message, "リモートIDが不正です。");
}

bool DecipherRemoteId(const QString& remoteKey, QString& remoteId, QString& message)
{
    return Transform(proc::KavQdvNewDecipherDataAnyKey, remoteKey, remoteId, message, "リモート更新キーが不正です。");
}

}  // namespace kav
