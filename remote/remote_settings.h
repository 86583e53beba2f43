#pragma once
// The connection settings of the remote status check: where the status
// files are looked for (a local folder, or a share with its user name and
// password), the checks of the settings dialog, and the credentials kept
// enciphered in the settings record.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>

namespace kav {

struct TKavSettingsBlock;

inline constexpr int kRemoteModeShare = 0;
inline constexpr int kRemoteModeLocal = 1;
inline constexpr int kRemoteUserBlock = 20;
inline constexpr int kRemotePasswordBlock = 128;
inline constexpr int kRemotePathBytes = 256;

struct RemoteSettingsInput {
    bool local = false;
    QString path;
    QString user;
    QString password;
};

enum class RemoteSettingsField { None, Path, User, Password };

struct RemoteSettingsCheck {
    bool ok = true;
    QString message;
    RemoteSettingsField focus = RemoteSettingsField::None;
};

// The OK button's checks, first failure wins. Text that the record cannot
// hold (the path in code page 932 beyond 256 bytes or not in it, the user
// name beyond 20 or the password beyond 128 bytes of UTF-8) is refused too.
[[nodiscard]] RemoteSettingsCheck CheckRemoteSettings(const RemoteSettingsInput& input);

// Stores the mode and path and, for a share, the enciphered user name and
// password; returns the messages of cipher failures (the blocks, zero-filled,
// are stored all the same). Call after CheckRemoteSettings passed.
[[nodiscard]] QStringList StoreRemoteSettings(const RemoteSettingsInput& input, TKavSettingsBlock& block);

// The stored check folder path.
[[nodiscard]] QString RemoteCheckPath(const TKavSettingsBlock& block);

// The share's user name and password in clear, deciphered when the mode is
// "share" and both fields hold a non-zero byte; `errors` gets the messages of
// failures (a failed user name skips the password).
struct RemoteCredentials {
    QString user;
    QString password;
    // Overwrites the texts before letting them go.
    void Clear();
};
[[nodiscard]] RemoteCredentials DecipherRemoteCredentials(const TKavSettingsBlock& block, QStringList& errors);

}  // namespace kav
