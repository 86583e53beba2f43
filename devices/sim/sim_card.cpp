/*
 * Keeps simulated cards and their reader as records in the device folder, and applies the password
 * rules of a card's areas. A card is built blank or loaded into memory and changed there; a
 * change, even of a try counter, lasts only once SaveCard has written it back. Loading and saving
 * share one walk over the fields, VisitCard, with a Loader or a Saver as its visitor. Passwords
 * are held as digests made with the card's salt, so the salt has to be set before the first
 * password. Whether an area is issued is worked out from its contents, not stored as a flag.
 */
#include "devices/sim/sim_card.h"

#include "devices/sim/sim_crypto.h"
#include "devices/sim/sim_store.h"

#include <sstream>

namespace kavsim {

namespace {

constexpr const char* kCardMagic = "kav-card 1";
constexpr const char* kReaderMagic = "kav-reader 1";

// Visits every stored field of a card under its name, so that loading and
// saving cannot drift apart.
template <class V>
void VisitAuth(const std::string& prefix, AreaAuth& auth, V& v)
{
    v.Bytes(prefix + ".issuer", auth.issuer, 32);
    v.Bytes(prefix + ".owner", auth.owner, 32);
    v.Int(prefix + ".issuer-tries", auth.issuerTries);
    v.Int(prefix + ".owner-tries", auth.ownerTries);
}

// The key names are the file format. Areas count from 1 but their keys and blocks from 0, so the
// first key of c.std[0] is stored as std1.key.0. A renamed or added integer or flag makes LoadCard
// refuse files saved earlier, because Loader wants each such key to be present.
template <class V>
void VisitCard(Card& c, V& v)
{
    v.Bytes("serial", c.serial, 8);
    v.Bytes("salt", c.salt, 16);
    v.Int("max-tries", c.maxTries);
    v.Bytes("dfinf1", c.dfinf1, 16);
    for (size_t i = 0; i < c.stdNames.size(); ++i) {
        v.Bytes("std-name." + std::to_string(i), c.stdNames[i], kNameSize);
    }
    for (size_t n = 0; n < c.std.size(); ++n) {
        const std::string p = "std" + std::to_string(n + 1);
        VisitAuth(p, c.std[n].auth, v);
        for (size_t k = 0; k < c.std[n].keys.size(); ++k) {
            v.Bytes(p + ".key." + std::to_string(k), c.std[n].keys[k], 8);
        }
    }
    LogonArea& l = c.logon;
    VisitAuth("logon", l.auth, v);
    v.Bytes("logon.version", l.version, 2);
    v.Bytes("logon.user", l.user, 0);
    v.Bytes("logon.win-password", l.winPassword, 0);
    v.Bytes("logon.domain", l.domain, 0);
    v.Bytes("logon.group", l.group, 0);
    v.Bytes("logon.expiry", l.expiry, 0);
    v.Bytes("logon.alias", l.alias, 0);
    v.Bytes("logon.startup-key", l.startupKey, 8);
    v.Bytes("logon.date-block", l.dateBlock, 4);
    v.Int("logon.option-a", l.optionA);
    v.Int("logon.option-b", l.optionB);
    v.Bytes("logon.data", l.data, 128);
    VisitAuth("uarea", c.user.auth, v);
    for (size_t b = 0; b < c.user.blocks.size(); ++b) {
        v.Bytes("uarea.block." + std::to_string(b), c.user.blocks[b], 512);
    }
    for (size_t n = 0; n < c.ext.size(); ++n) {
        const std::string p = "ext" + std::to_string(n + 1);
        VisitAuth(p, c.ext[n].auth, v);
        v.Bytes(p + ".name", c.ext[n].name, kNameSize);
        v.Bytes(p + ".data1", c.ext[n].data1, 256);
        v.Bytes(p + ".data2", c.ext[n].data2, 1024);
        v.Bytes(p + ".data3", c.ext[n].data3, 32);
    }
    FingerprintPart& f = c.fingerprint;
    v.Bool("fp.present", f.present);
    v.Bool("fp.created", f.created);
    v.Bool("fp.enrolled", f.enrolled);
    VisitAuth("fp", f.auth, v);
    v.Bytes("fp.startup-key", f.startupKey, 8);
}

struct Loader {
    const Record& record;
    bool ok = true;
    void Bytes(const std::string& key, kavsim::Bytes& value, size_t size)
    {
        // The read stands left of && so that it still runs after an earlier field has failed.
        ok = record.GetBytes(key, value, size) && ok;
    }
    void Int(const std::string& key, int& value)
    {
        // Record::Int hands back a bare number, so a missing key has to be caught with Has.
        ok = record.Has(key) && ok;
        value = record.Int(key);
    }
    void Bool(const std::string& key, bool& value)
    {
        int n = 0;
        Int(key, n);
        value = n != 0;
    }
};

// Takes its values by non-const reference only to fit the calls that Loader needs too. It must not
// write to them, since SaveCard hands in a card that is const to its caller.
struct Saver {
    Record record;
    void Bytes(const std::string& key, kavsim::Bytes& value, size_t) { record.SetBytes(key, value); }
    void Int(const std::string& key, int& value) { record.SetInt(key, value); }
    void Bool(const std::string& key, bool& value) { record.SetInt(key, value ? 1 : 0); }
};

Bytes Spaces(size_t n)
{
    return Bytes(n, ' ');
}

Bytes TryDigest(const Card& card, const Bytes& password)
{
    return PasswordDigest(card.salt, password);
}

}  // namespace

// Also refills both try counters, from the card's own limit rather than kDefaultTries. The digests
// depend on card.salt, so a later change of the salt would make both passwords fail.
void ResetAuth(const Card& card, AreaAuth& auth)
{
    auth.issuer = TryDigest(card, Str(kFactoryIssuerPassword));
    auth.owner = TryDigest(card, Str(kFactoryOwnerPassword));
    auth.issuerTries = card.maxTries;
    auth.ownerTries = card.maxTries;
}

// Compares digests only and ignores the try counters: an area whose passwords were set back to the
// factory ones counts as factory again.
bool IsFactory(const Card& card, const AreaAuth& auth)
{
    return auth.issuer == TryDigest(card, Str(kFactoryIssuerPassword)) &&
           auth.owner == TryDigest(card, Str(kFactoryOwnerPassword));
}

bool IsLocked(const AreaAuth& auth, int kind)
{
    return (kind == kIssuer ? auth.issuerTries : auth.ownerTries) <= 0;
}

// Changes only the counter in memory, so the caller has to save the card for a failed try to
// count. Once the counter is at 0 even the right password is refused, because the lock is tested
// before the digest.
uint32_t CheckPassword(const Card& card, AreaAuth& auth, int kind, const Bytes& password)
{
    int& tries = kind == kIssuer ? auth.issuerTries : auth.ownerTries;
    if (tries <= 0) {
        return kCardLocked;
    }
    if (TryDigest(card, password) == (kind == kIssuer ? auth.issuer : auth.owner)) {
        tries = card.maxTries;
        return kCardOk;
    }
    --tries;
    // The status carries the tries left plus one. With 5 tries, the first wrong password leaves 4
    // and gives 0x63C5, the fourth leaves 1 and gives 0x63C2, and the fifth gives kCardLocked.
    return tries <= 0 ? kCardLocked : kCardTriesLeft | static_cast<uint32_t>(tries + 1);
}

// Asks for no old password and refills the counter, so it also unlocks a locked password. Callers
// must have checked the right to change it.
void SetPassword(const Card& card, AreaAuth& auth, int kind, const Bytes& password)
{
    (kind == kIssuer ? auth.issuer : auth.owner) = TryDigest(card, password);
    (kind == kIssuer ? auth.issuerTries : auth.ownerTries) = card.maxTries;
}

// Builds the card aside and hands it over at the end, so a failure leaves the caller's card as it
// was. Nothing is stored yet; that takes SaveCard.
bool MakeBlankCard(Card& card, const Bytes& serial, bool fingerprint)
{
    Card c;
    c.serial = serial;
    // The salt must be there before the ResetAuth calls below, which digest the factory passwords
    // with it.
    if (serial.size() != 8 || !RandomBytes(c.salt, 16)) {
        return false;
    }
    c.dfinf1.assign(16, 0);
    c.dfinf1[0] = fingerprint ? 'B' : 'N';
    if (fingerprint) {
        c.dfinf1[2] = 0x90;
    }
    for (Bytes& name : c.stdNames) {
        name = Spaces(kNameSize);
    }
    for (StdArea& area : c.std) {
        ResetAuth(c, area.auth);
        for (Bytes& key : area.keys) {
            key.assign(8, 0);
        }
    }
    ResetAuth(c, c.logon.auth);
    c.logon.version.assign(2, 0);
    c.logon.startupKey.assign(8, 0);
    c.logon.dateBlock.assign(4, 0);
    c.logon.data.assign(128, 0);
    ResetAuth(c, c.user.auth);
    for (Bytes& block : c.user.blocks) {
        block.assign(512, 0);
    }
    for (ExtArea& area : c.ext) {
        ResetAuth(c, area.auth);
        area.name = Spaces(kNameSize);
        area.data1.assign(256, 0);
        area.data2.assign(1024, 0);
        area.data3.assign(32, 0);
    }
    c.fingerprint.present = fingerprint;
    // Filled in even for a card without a fingerprint part, because VisitCard stores and loads
    // these fields for every card.
    ResetAuth(c, c.fingerprint.auth);
    c.fingerprint.startupKey.assign(8, 0);
    card = std::move(c);
    return true;
}

std::string SerialText(const Bytes& serial)
{
    return ToHex(serial, true);
}

bool ParseSerial(const std::string& text, Bytes& serial)
{
    return text.size() == 16 && FromHex(text, serial);
}

std::string CardPath(const std::string& serialText)
{
    return DevicePath("card-" + serialText + ".state");
}

bool LoadCard(const std::string& serialText, Card& card)
{
    Bytes serial;
    Record record;
    // The path is built from the parsed serial, not from the text given, so lower-case digits find
    // the same file.
    if (!ParseSerial(serialText, serial) || !ReadRecord(CardPath(SerialText(serial)), kCardMagic, record)) {
        return false;
    }
    Card loaded;
    Loader loader{record};
    VisitCard(loaded, loader);
    // The serial inside the file must match the one in its name, so a card file copied under
    // another serial does not load.
    if (!loader.ok || loaded.serial != serial) {
        return false;
    }
    card = std::move(loaded);
    return true;
}

bool SaveCard(const Card& card)
{
    Saver saver;
    VisitCard(const_cast<Card&>(card), saver);
    return WriteRecord(CardPath(SerialText(card.serial)), kCardMagic, saver.record);
}

// Free means nothing but spaces up to the first zero byte or the end. An empty name and one that
// starts with zero are free too, and bytes after the zero do not count.
bool IsFreeName(const Bytes& name)
{
    for (uint8_t b : name) {
        if (b == 0) {
            break;
        }
        if (b != ' ') {
            return false;
        }
    }
    return true;
}

// The area counts from 0 and is not checked here; the caller keeps it in range.
bool StdIssued(const Card& card, int area)
{
    return !IsFreeName(card.stdNames[area]);
}

bool LogonIssued(const Card& card)
{
    return !AllZero(card.logon.version);
}

// There is no name or version to go by here, so a changed password or a nonzero byte in one of the
// three blocks marks the area as issued.
bool UserIssued(const Card& card)
{
    return !IsFactory(card, card.user.auth) || !AllZero(card.user.blocks[0]) || !AllZero(card.user.blocks[1]) ||
           !AllZero(card.user.blocks[2]);
}

bool ExtIssued(const Card& card, int area)
{
    return !IsFreeName(card.ext[area].name);
}

bool LoadReader(Reader& reader)
{
    Record record;
    Reader loaded;
    // Without a readable record the reader comes out empty, with generation 0 and no queue, which
    // is also the state before the first save.
    if (ReadRecord(DevicePath("reader.state"), kReaderMagic, record)) {
        loaded.card = record.Text("card");
        loaded.generation = record.Int("generation");
        std::istringstream queue(record.Text("queue"));
        std::string serial;
        while (std::getline(queue, serial, ',')) {
            // Skips empty pieces, so a stray comma does not queue a card without a serial.
            if (!serial.empty()) {
                loaded.queue.push_back(serial);
            }
        }
    }
    reader = std::move(loaded);
    return true;
}

bool SaveReader(const Reader& reader)
{
    Record record;
    record.SetText("card", reader.card);
    record.SetInt("generation", reader.generation);
    std::string queue;
    for (const std::string& serial : reader.queue) {
        queue += (queue.empty() ? "" : ",") + serial;
    }
    record.SetText("queue", queue);
    return WriteRecord(DevicePath("reader.state"), kReaderMagic, record);
}

// Replaces whatever card is in the reader and leaves the queue alone. The generation grows even
// when the same card goes back in, so a number noted earlier tells the two insertions apart.
void InsertCard(Reader& reader, const std::string& serialText)
{
    reader.card = serialText;
    ++reader.generation;
}

}  // namespace kavsim
