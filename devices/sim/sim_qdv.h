#pragma once
// The simulated QDV: its number, its secret, its B administrators and its
// ready flag, kept in <device dir>/qdv.state. Every value it makes is an
// HMAC of its secret and the inputs, so it depends on the device and the
// inputs only, never on which administrator asks.

#include "devices/sim/sim_bytes.h"

#include <map>
#include <memory>
#include <string>

namespace kavsim {

// QDV statuses (the text is the value in four hexadecimal digits).
enum QdvStatus : uint32_t {
    kQdvOk = 0,
    kQdvNoDevice = 0x08,   // the device does not answer
    kQdvUnknownId = 0x14,  // no such B administrator
    kQdvWrongPassword = 0x15,
    kQdvBadInput = 0x80,
    kQdvNotReady = 0x98,  // master key not set
};

inline constexpr size_t kAdminIdMax = 8;
inline constexpr size_t kAdminPasswordMax = 10;
inline constexpr const char* kAdminPrefix = "ZURIV";

struct QdvAdmin {
    Bytes salt;
    Bytes digest;
};

struct Qdv {
    std::string number;  // 5 digits
    Bytes secret;        // 32 bytes
    bool ready = true;
    std::map<Bytes, QdvAdmin> admins;  // by ID
};

std::string QdvPath();
[[nodiscard]] bool LoadQdv(Qdv& qdv);
// The same without a copy: the parse of the QDV file, shared while the
// holder of the device lock (or view) sees nothing changed; null when there
// is no readable QDV.
[[nodiscard]] std::shared_ptr<const Qdv> LoadSharedQdv();
[[nodiscard]] bool SaveQdv(const Qdv& qdv);

// 0, kQdvUnknownId or kQdvWrongPassword.
uint32_t CheckAdmin(const Qdv& qdv, const Bytes& id, const Bytes& password);
[[nodiscard]] bool AddAdmin(Qdv& qdv, const Bytes& id, const Bytes& password);

// An 8-byte value of the device for a purpose and its inputs.
Bytes QdvValue(const Qdv& qdv, const char* purpose, const Bytes& inputs);
// The master key of the device's any-key cipher under an 8-byte key (the
// thread's own copy, valid until its next call).
const Bytes& QdvAnyKeyMaster(const Qdv& qdv, const Bytes& key8);

}  // namespace kavsim
