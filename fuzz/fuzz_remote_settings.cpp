// The remote-check settings as the settings record of a database stores them
// (mode, check folder, enciphered share user name and password): read and
// deciphered as the status check and the settings dialog read them, and,
// when the dialog would accept what came out, stored again and read back
// unchanged. The input is the record from the mode on; the fields before it
// do not take part.

#include "core/state/kav_records.h"
#include "remote/remote_settings.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The remote-check key is read from a registry file that is never there.
    setenv("KAV_REGISTRY", "/nonexistent/kav-fuzz/registry.reg", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kav;
    TKavSettingsBlock block;
    std::memset(&block, 0, sizeof block);
    constexpr std::size_t from = offsetof(TKavSettingsBlock, remoteCheckMode);
    std::memcpy(reinterpret_cast<char*>(&block) + from, data, std::min(size, sizeof block - from));

    const QString path = RemoteCheckPath(block);
    QStringList errors;
    RemoteCredentials credentials = DecipherRemoteCredentials(block, errors);
    // Deciphered texts stay within their blocks; a local folder has none.
    if (credentials.user.size() > kRemoteUserBlock || credentials.password.size() > kRemotePasswordBlock ||
        path.size() > qsizetype(sizeof block.remoteCheckPath)) {
        __builtin_trap();
    }
    if (block.remoteCheckMode != kRemoteModeShare && (!credentials.user.isEmpty() || !errors.isEmpty())) {
        __builtin_trap();
    }
    const RemoteSettingsInput input{block.remoteCheckMode == kRemoteModeLocal, path, credentials.user,
                                    credentials.password};
    if (CheckRemoteSettings(input).ok) {
        TKavSettingsBlock stored;
        std::memset(&stored, 0, sizeof stored);
        if (!StoreRemoteSettings(input, stored).isEmpty() || RemoteCheckPath(stored) != path) {
            __builtin_trap();
        }
        QStringList again;
        RemoteCredentials back = DecipherRemoteCredentials(stored, again);
        if (!again.isEmpty() || (!input.local && (back.user != input.user || back.password != input.password))) {
            __builtin_trap();
        }
        back.Clear();
    }
    credentials.Clear();
    return 0;
}
