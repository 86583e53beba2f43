#pragma once
// The engine's use of the QDV: the B-administrator check at start-up with the
// two start-up values, the QDV status, the shared keys and the personal keys
// of the standard areas. Every routine reports through gResult, copies it
// into the caller's result and returns Kind OR Code (0 = success).
// IDs, passwords and names are code-page-932 bytes without the NUL.

#include <QByteArrayView>
#include <cstdint>
#include <optional>
#include <span>

#include "card/records/kav_card_records.h"
#include "core/result/kav_message.h"

namespace kav {

inline constexpr int kBAdminIdMaxBytes = 8;
inline constexpr int kBAdminPasswordMaxBytes = 10;

// Own-check codes of these routines.
inline constexpr std::uint32_t kCheckNotBAdmin = 2;    // ID without the B-administrator prefix
inline constexpr std::uint32_t kCheckQdvNotReady = 1;  // the QDV is not ready for use
inline constexpr std::uint32_t kCheckBAdminLength = 0x8001;
inline constexpr std::uint32_t kCheckSubcode = 0x8057;  // key name of a wrong length

// Verifies the B administrator and makes the start-up values: the QDV number
// (5 characters and a NUL) and the 8-byte start-up key value. Own checks run
// before the QDV is asked anything.
[[nodiscard]] std::uint32_t QdvCheckBAdmin(QByteArrayView id, QByteArrayView password, std::span<char, 6> qdvNo,
                                           std::span<char, 8> startupKey, TKavResult& result);

// Asks the QDV whether it is ready; ready := 1 when it is.
[[nodiscard]] std::uint32_t QdvGetStatus(std::uint8_t& ready, TKavResult& result);

// The nine shared keys of a standard area under a key name of 1 to 8 bytes,
// or under the default name field when there is none. The entry's key flags
// are the caller's.
[[nodiscard]] std::uint32_t QdvMakeCardKey(QByteArrayView id, QByteArrayView password,
                                           std::optional<QByteArrayView> keyName, TKavKeyEntry& entry,
                                           TKavResult& result);

// Personal keys B and C of standard area `areaIndex` (0 to 3) from the
// operator ID; B is zero unless the area uses the two-stage personal key
// (gStdPersonalKey).
[[nodiscard]] std::uint32_t QdvMakeCardKeys(QByteArrayView id, QByteArrayView password, QByteArrayView operatorId,
                                            std::span<std::uint8_t, 16> keys, TKavResult& result, int areaIndex);

}  // namespace kav
