#pragma once
// What the QDV routines share: reading a status text into a result code, and
// one routine run that clears gResult, records the first failure and hands
// the result to the caller.

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

#include "core/result/kav_message.h"

namespace kav::qdv {

// Location steps are added to a routine's group: 0x03010104 = group 0x03010100 + 4.
inline constexpr std::uint32_t kGroupCheckBAdmin = 0x03000000;
inline constexpr std::uint32_t kGroupStatus = 0x02000000;
inline constexpr std::uint32_t kGroupCardKey = 0x05000000;
inline constexpr std::uint32_t kGroupCardKeys = 0x04000000;
inline constexpr std::uint32_t kGroupLogonPassword = 0x06000000;
inline constexpr std::uint32_t kGroupRegistration = 0x07000000;
inline constexpr std::uint32_t kGroupEmergency = 0x08000000;

// Code of a system failure when a procedure of a card library is not bound
// (the operating system's "procedure not found").
inline constexpr std::uint32_t kNoProcedure = 127;

// The status text's first four characters read as a hexadecimal number; the
// returned status when the text is not hexadecimal.
[[nodiscard]] std::uint32_t StatusCode(const char* status, std::uint16_t returned);
// The same with only the last two digits, which alone identify a QDV status.
[[nodiscard]] std::uint32_t StatusCodeLastTwo(const char* status, std::uint16_t returned);

// Wipes key material and passwords from memory.
void Wipe(void* data, std::size_t size);
void Wipe(QByteArray& data);

class Run {
public:
    // Clears gResult and the caller's result.
    Run(TKavResult& result, std::uint32_t group);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void Fail(std::uint32_t kind, std::uint32_t code, std::uint32_t location);
    void FailQdv(std::uint32_t code, std::uint32_t location) { Fail(kKindQdv, code, location); }
    void FailCheck(std::uint32_t code, std::uint32_t location) { Fail(kKindCheck, code, location); }
    // A procedure cell that is empty: a system failure at the group's step 0.
    void FailUnbound() { Fail(kKindSystem, kNoProcedure, m_group); }

    // Copies gResult to the caller's result; Kind OR Code.
    [[nodiscard]] std::uint32_t Finish();

private:
    TKavResult& m_result;
    std::uint32_t m_group;
};

}  // namespace kav::qdv
