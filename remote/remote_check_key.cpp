#include "remote/remote_check_key.h"

#include "core/state/card_system_config.h"
#include "devices/kav_card_api.h"

namespace kav {
namespace {

constexpr int32_t kBadInput = 0x80;

const uint8_t* Bytes(const QByteArray& data)
{
    return reinterpret_cast<const uint8_t*>(data.constData());
}

}  // namespace

QByteArray RemoteCheckKey()
{
    return CardSystem().RemoteCheckKey;
}

int32_t Key8Encipher(const QByteArray& key, const QByteArray& input, QByteArray& output)
{
    output = QByteArray(input.size(), '\0');
    if (key.size() != KAV_KEY_SIZE || input.isEmpty()) {
        return kBadInput;
    }
    int32_t length = 0;
    const int32_t rc = ::KavEncryptKey8Data(Bytes(key), int32_t(input.size()), Bytes(input),
                                            reinterpret_cast<uint8_t*>(output.data()), &length);
    if (rc != 0) {
        output.fill('\0');
    }
    return rc;
}

int32_t Key8Decipher(const QByteArray& key, const QByteArray& input, QByteArray& output)
{
    output = QByteArray(input.size(), '\0');
    if (key.size() != KAV_KEY_SIZE || input.isEmpty()) {
        return kBadInput;
    }
    const int32_t rc = ::KavDecryptKey8Data(Bytes(key), int32_t(input.size()), Bytes(input),
                                            reinterpret_cast<uint8_t*>(output.data()), 1, 0);
    if (rc != 0) {
        output.fill('\0');
    }
    return rc;
}

}  // namespace kav
