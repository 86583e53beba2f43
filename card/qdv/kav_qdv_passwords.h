#pragma once
// The passwords and records the QDV and the crypto libraries make for the
// logon area: the Windows logon password of format 40 (14 characters) and
// format 50 (20 characters), one enciphered record of the logon user
// registration file, and one emergency logon password. Each routine reports
// through gResult, copies it to the caller's result and returns Kind OR Code.
// Texts are code-page-932 bytes without the NUL.

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <optional>
#include <span>

#include "core/result/kav_message.h"

namespace kav {

inline constexpr std::uint32_t kCheckExtensionCode = 0x8058;
inline constexpr int kExtensionCodeMaxBytes = 4;
inline constexpr int kLogonPassword40Length = 14;
inline constexpr int kLogonPassword50Length = 20;
inline constexpr int kRegistrationRecord40 = 150;
inline constexpr int kRegistrationRecord50 = 156;
inline constexpr int kEmergencyPasswordBuffer = 22;

// The Windows password of format 40 (14 characters and a NUL). An extension
// code of 1 to 4 bytes takes part; an empty one or none does not.
[[nodiscard]] std::uint32_t MakeLogonPassword40(QByteArrayView id, QByteArrayView password, QByteArrayView userName,
                                                std::optional<QByteArrayView> extensionCode, std::span<char, 15> out,
                                                TKavResult& result);
// The Windows password of format 50 (20 characters and a NUL), with the
// character-class adjustment.
[[nodiscard]] std::uint32_t MakeLogonPassword50(QByteArrayView id, QByteArrayView password, QByteArrayView userName,
                                                std::optional<QByteArrayView> extensionCode, std::span<char, 21> out,
                                                TKavResult& result);

// The character-class adjustment of format 50 over the first 20 characters of
// a Base64 text; the rest is returned unchanged.
[[nodiscard]] QByteArray AdjustPasswordClasses(QByteArrayView base64);

// The user name as the password derivation takes it: ASCII letters in upper
// case, the bytes of double-byte characters untouched.
[[nodiscard]] QByteArray UpperAnsi(QByteArrayView text);

struct LogonRegistration {
    QByteArrayView userName;  // Windows user name
    QByteArrayView domain;
    QByteArrayView fullName;
    QByteArrayView comment;
    QByteArrayView winPassword;
};

// One record of the logon user registration file, zero-filled and enciphered
// whole under the registration-file key: 150 bytes for format 40, 156 for 50.
[[nodiscard]] std::uint32_t EncryptKey8Block150(const LogonRegistration& row,
                                                std::span<std::uint8_t, kRegistrationRecord40> out, TKavResult& result);
[[nodiscard]] std::uint32_t EncryptKey8Block156(const LogonRegistration& row,
                                                std::span<std::uint8_t, kRegistrationRecord50> out, TKavResult& result);

// One emergency logon password (22-byte buffer) for the day ("mmddyyyy").
// `autoWinPassword` is the row's flag of an automatically generated Windows
// password; the logon user name is passed as none when empty.
[[nodiscard]] std::uint32_t MakeEmergencyPass(QByteArrayView date, QByteArrayView logonUser,
                                              std::span<char, kEmergencyPasswordBuffer> out, QByteArrayView winPassword,
                                              bool autoWinPassword, TKavResult& result);
// The same for databases of format "50" (Windows password of 20 characters).
[[nodiscard]] std::uint32_t MakeEmergencyPass20(QByteArrayView date, QByteArrayView logonUser,
                                                std::span<char, kEmergencyPasswordBuffer> out,
                                                QByteArrayView winPassword, bool autoWinPassword, TKavResult& result);

}  // namespace kav
