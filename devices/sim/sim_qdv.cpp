/*
 * Keeps the device's state as a text record and derives its values from the secret. Loading turns
 * the record into a shared, read-only parse, and LoadQdv copies that for callers who want to alter
 * it. Changes such as AddAdmin touch only the caller's copy until SaveQdv writes it out. The
 * derived values need just the secret and their inputs, so they work on any loaded copy.
 */
#include "devices/sim/sim_qdv.h"

#include "devices/sim/sim_crypto.h"
#include "devices/sim/sim_store.h"

#include <array>

namespace kavsim {

namespace {
constexpr const char* kMagic = "kav-qdv 1";
constexpr const char* kAdminKey = "admin.";
}  // namespace

std::string QdvPath()
{
    return DevicePath("qdv.state");
}

std::shared_ptr<const Qdv> LoadSharedQdv()
{
    // While the holder of the device lock (or view) sees nothing changed, the
    // last parse stands.
    static uint64_t parsedView = 0;
    static std::shared_ptr<const Qdv> parsed;
    const uint64_t view = HeldView();
    // View numbers are never reused, so an equal one proves the parse current. A nonzero view also
    // means this thread holds the store's mutex, which is what guards these two statics.
    if (view != 0 && view == parsedView) {
        return parsed;
    }
    Record record;
    if (!ReadRecord(QdvPath(), kMagic, record)) {
        return nullptr;
    }
    auto loaded = std::make_shared<Qdv>();
    loaded->number = record.Text("number");
    loaded->ready = record.Int("ready", 1) != 0;
    if (loaded->number.size() != 5 || !record.GetBytes("secret", loaded->secret, 32)) {
        return nullptr;
    }
    for (const auto& [key, value] : record.Values()) {
        if (key.rfind(kAdminKey, 0) != 0) {
            continue;
        }
        Bytes id;
        QdvAdmin admin;
        const size_t colon = value.find(':');
        // Key "admin.0a1b" gives the ID bytes 0a 1b; the value splits at its colon into salt and
        // digest. One malformed entry rejects the whole record.
        if (colon == std::string::npos || !FromHex(key.substr(std::char_traits<char>::length(kAdminKey)), id) ||
            !FromHex(value.substr(0, colon), admin.salt) || !FromHex(value.substr(colon + 1), admin.digest)) {
            return nullptr;
        }
        loaded->admins[id] = admin;
    }
    // Without a view nothing would tell when the parse goes stale, so it is not kept.
    if (view != 0) {
        parsed = loaded;
        parsedView = view;
    }
    return loaded;
}

bool LoadQdv(Qdv& qdv)
{
    const std::shared_ptr<const Qdv> loaded = LoadSharedQdv();
    if (!loaded) {
        return false;
    }
    qdv = *loaded;
    return true;
}

// Call with the DeviceLock held: only then does the write start a new view, which makes the next
// load parse again.
bool SaveQdv(const Qdv& qdv)
{
    Record record;
    record.SetText("number", qdv.number);
    record.SetBytes("secret", qdv.secret);
    record.SetInt("ready", qdv.ready ? 1 : 0);
    for (const auto& [id, admin] : qdv.admins) {
        record.SetText(kAdminKey + ToHex(id), ToHex(admin.salt) + ":" + ToHex(admin.digest));
    }
    return WriteRecord(QdvPath(), kMagic, record);
}

uint32_t CheckAdmin(const Qdv& qdv, const Bytes& id, const Bytes& password)
{
    const auto it = qdv.admins.find(id);
    if (it == qdv.admins.end()) {
        return kQdvUnknownId;
    }
    return AdminDigest(it->second.salt, password) == it->second.digest ? kQdvOk : kQdvWrongPassword;
}

// An existing ID gets a new salt and digest; if no salt can be drawn, qdv stays untouched.
bool AddAdmin(Qdv& qdv, const Bytes& id, const Bytes& password)
{
    QdvAdmin admin;
    if (!RandomBytes(admin.salt, 16)) {
        return false;
    }
    admin.digest = AdminDigest(admin.salt, password);
    qdv.admins[id] = admin;
    return true;
}

Bytes QdvValue(const Qdv& qdv, const char* purpose, const Bytes& inputs)
{
    // The zero byte ends the purpose, so "ab" with input "c" differs from "a" with "bc".
    return HmacPrefix(qdv.secret, Concat({Str(purpose), Bytes{0}, inputs}), 8);
}

const Bytes& QdvAnyKeyMaster(const Qdv& qdv, const Bytes& key8)
{
    // Callers encipher block after block under a couple of keys taking turns
    // (a user block's and its areas'): the masters of the last few are kept.
    struct Master {
        Bytes secret, key, master;
    };
    constexpr size_t kKept = 4;
    thread_local std::array<Master, kKept> kept;
    thread_local size_t next = 0;
    for (const Master& m : kept) {
        // An empty master marks an unused slot or a failed HMAC, so neither counts as a hit.
        if (!m.master.empty() && m.key == key8 && m.secret == qdv.secret) {
            return m.master;
        }
    }
    // Slots are refilled in turn, 0, 1, 2, 3, then 0 again; a hit does not move the turn.
    Master& fresh = kept[next];
    next = (next + 1) % kKept;
    fresh.master = Hmac(qdv.secret, Concat({Str("any-key-cipher"), Bytes{0}, key8}));
    fresh.secret = qdv.secret;
    fresh.key = key8;
    return fresh.master;
}

}  // namespace kavsim
