#pragma once
// The fixed values of the card system: key labels and key names given to the
// QDV, the password tag of the Windows-password derivation, the factory
// passwords of blank card areas and the fixed 8-byte keys. Each must equal
// what the card system and the programs at the users' PCs use, so each can be
// overridden by a string value of the same name under
// HKLM\SOFTWARE\Tavrenne\Kav Keydesk\CardSystem. These values are secrets of
// the installation: never log or show them.

#include <QByteArray>
#include <QString>

namespace kav {

inline constexpr char kCardSystemKey[] = "SOFTWARE\\Tavrenne\\Kav Keydesk\\CardSystem";

struct CardSystemConfig {
    QByteArray StartupKeyLabel;        // 8 ASCII: start-up value, shared and personal keys
    QByteArray PasswordTag;            // 4 ASCII: format-40 Windows password
    QByteArray PasswordKeyName;        // 8 ASCII: format-40 Windows password
    QByteArray RemoteKeyName;          // 8 ASCII: remote ID and remote update file
    QByteArray RegistrationFileKey;    // 8 bytes (given as 16 hexadecimal digits): logon registration records
    QByteArray FactoryIssuerPassword;  // 8 ASCII: issuer password of a blank area
    QByteArray FactoryOwnerPassword;   // 8 ASCII: owner password of a blank area
    QByteArray DataKeyLabel;           // 8 ASCII: database key
    QByteArray DataKeyName;            // 8 ASCII: database user-block key
    QByteArray KeyFileLabel;           // 8 ASCII: shared-key name files
    QByteArray RemoteCheckKey;         // 8 ASCII: share credentials and remote status files
    QByteArray BackupCredentialKey;    // 8 ASCII: backup credentials
    QByteArray IssuerPasswordBase;     // 16 ASCII: enciphered into a database's fixed issuer password
};

// The values given by the card system, without any override.
[[nodiscard]] CardSystemConfig DefaultCardSystemConfig();

// The defaults with the registry's overrides applied. An override that does
// not have the value's form (length, ASCII, hexadecimal digits) is ignored
// and the default stays.
[[nodiscard]] CardSystemConfig LoadCardSystemConfig();

// The values in use, read from the registry on first use.
[[nodiscard]] const CardSystemConfig& CardSystem();
// Reads the registry again (tests, or after the installation changed).
void ReloadCardSystemConfig();

}  // namespace kav
