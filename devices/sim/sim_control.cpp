// The exported controls of kav_sim_control.h.
#include "devices/kav_card_api.h"
#include "devices/kav_sim_control.h"
#include "devices/sim/sim_call.h"
#include "devices/sim/sim_crypto.h"
#include "devices/sim/sim_store.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

using namespace kavsim;

// Keeps these functions visible to programs that load the library, even when it is built with
// hidden visibility.
#define KAV_SIM_EXPORT __attribute__((visibility("default")))

namespace {

// Empty text passes, so callers check the length themselves. The cast is needed because isdigit is
// undefined for negative char values.
bool AllDigits(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Every procedure of the card libraries: the calls that can be injected.
constexpr const char* kProcedures[] = {
#define KAV_SIM_NAME(name) #name,
    KAV_PROCS_ALL(KAV_SIM_NAME) "KavDeleteFile",
#undef KAV_SIM_NAME
};

bool KnownProcedure(const std::string& name)
{
    return std::find(std::begin(kProcedures), std::end(kProcedures), name) != std::end(kProcedures);
}

// Runs a change of the device folder under its lock.
template <class F>
int Locked(F&& change)
{
    // The folder comes first, so that the lock is taken in a folder that exists.
    if (!MakeDeviceDir()) {
        return KAV_SIM_IO;
    }
    DeviceLock lock;
    if (!lock.held()) {
        return KAV_SIM_IO;
    }
    // The callers are C functions, so an exception from the change, such as a failed allocation,
    // is turned into a status here.
    try {
        return change();
    } catch (...) {
        return KAV_SIM_IO;
    }
}

template <class F>
int WithQdv(F&& change)
{
    return Locked([&]() -> int {
        Qdv qdv;
        if (!LoadQdv(qdv)) {
            return KAV_SIM_NO_QDV;
        }
        const int result = change(qdv);
        // Saves only after a change that reports KAV_SIM_OK; with another result, what was altered
        // in memory is dropped. The lock is held from the load to the save, so changes by two lock
        // holders cannot overwrite each other.
        return result != KAV_SIM_OK ? result : SaveQdv(qdv) ? KAV_SIM_OK : KAV_SIM_IO;
    });
}

template <class F>
int WithReader(F&& change)
{
    return Locked([&]() -> int {
        Reader reader;
        (void)LoadReader(reader);
        const int result = change(reader);
        // As in WithQdv, a refused change leaves the stored reader untouched.
        return result != KAV_SIM_OK ? result : SaveReader(reader) ? KAV_SIM_OK : KAV_SIM_IO;
    });
}

// The serial of a card made earlier, normalised to upper case.
int ExistingSerial(const char* text, std::string& serialText)
{
    Bytes serial;
    Card card;
    if (!text || !ParseSerial(text, serial)) {
        return KAV_SIM_BAD_ARGUMENT;
    }
    serialText = SerialText(serial);
    // Loads the whole card rather than looking for the file, so a card that exists but cannot be
    // read also gives KAV_SIM_NO_CARD.
    return LoadCard(serialText, card) ? KAV_SIM_OK : KAV_SIM_NO_CARD;
}

}  // namespace

extern "C" {

KAV_SIM_EXPORT int KavSimInitQdv(const char* number)
{
    return Locked([&]() -> int {
        Qdv qdv;
        // The access test catches a file that is there but does not load; it is reported as
        // existing instead of being overwritten with a new secret.
        if (LoadQdv(qdv) || access(QdvPath().c_str(), F_OK) == 0) {
            return KAV_SIM_EXISTS;
        }
        if (number) {
            qdv.number = number;
        } else {
            Bytes random;
            if (!RandomBytes(random, 4)) {
                return KAV_SIM_IO;
            }
            // Takes the four bytes as one big-endian number and keeps its last five decimal
            // digits: 00 01 86 A5 is 100005, which becomes "00005".
            const uint32_t value =
                (uint32_t(random[0]) << 24 | uint32_t(random[1]) << 16 | uint32_t(random[2]) << 8 | random[3]) % 100000;
            char text[8];
            std::snprintf(text, sizeof text, "%05u", value);
            qdv.number = text;
        }
        // The number stays text so that leading zeros survive. The length test also rules out the
        // empty text that AllDigits lets through.
        if (qdv.number.size() != 5 || !AllDigits(qdv.number)) {
            return KAV_SIM_BAD_ARGUMENT;
        }
        if (!RandomBytes(qdv.secret, 32)) {
            return KAV_SIM_IO;
        }
        qdv.ready = true;
        return SaveQdv(qdv) ? KAV_SIM_OK : KAV_SIM_IO;
    });
}

KAV_SIM_EXPORT int KavSimAddAdmin(const char* id, const char* password)
{
    if (!id || !password) {
        return KAV_SIM_BAD_ARGUMENT;
    }
    // The limits are one above the maximum so that the size checks below can tell a text that is
    // too long from one that just fits.
    const Bytes idBytes = TextBytes(id, kAdminIdMax + 1);
    const Bytes passwordBytes = TextBytes(password, kAdminPasswordMax + 1);
    const Bytes prefix = Str(kAdminPrefix);
    // The size has to be tested before std::equal, which reads as many bytes of the id as the
    // prefix has. An id that is the prefix alone is accepted.
    if (idBytes.size() < prefix.size() || idBytes.size() > kAdminIdMax ||
        !std::equal(prefix.begin(), prefix.end(), idBytes.begin()) || passwordBytes.empty() ||
        passwordBytes.size() > kAdminPasswordMax) {
        return KAV_SIM_BAD_ARGUMENT;
    }
    return WithQdv([&](Qdv& qdv) -> int {
        // An existing administrator is reported, and the password already stored stays as it is.
        if (qdv.admins.count(idBytes)) {
            return KAV_SIM_EXISTS;
        }
        return AddAdmin(qdv, idBytes, passwordBytes) ? KAV_SIM_OK : KAV_SIM_IO;
    });
}

KAV_SIM_EXPORT int KavSimSetQdvReady(int ready)
{
    return WithQdv([&](Qdv& qdv) -> int {
        qdv.ready = ready != 0;
        return KAV_SIM_OK;
    });
}

KAV_SIM_EXPORT int KavSimNewCard(const char* serial, int fingerprint, int queue, char* outSerial)
{
    Bytes serialBytes;
    // A given serial can only fail as a bad argument, a drawn one only for lack of random bytes;
    // the status below follows the same split.
    if (serial ? !ParseSerial(serial, serialBytes) : !RandomBytes(serialBytes, 8)) {
        return serial ? KAV_SIM_BAD_ARGUMENT : KAV_SIM_IO;
    }
    const std::string serialText = SerialText(serialBytes);
    const int result = WithReader([&](Reader& reader) -> int {
        Card card;
        // Tested under the lock, so two callers cannot both create the same serial. A drawn serial
        // that is already taken ends here too.
        if (access(CardPath(serialText).c_str(), F_OK) == 0) {
            return KAV_SIM_EXISTS;
        }
        // The card is stored before the reader is changed, so a saved reader does not name a card
        // that failed to be written.
        if (!MakeBlankCard(card, serialBytes, fingerprint != 0) || !SaveCard(card)) {
            return KAV_SIM_IO;
        }
        if (queue) {
            reader.queue.push_back(serialText);
        } else {
            InsertCard(reader, serialText);
        }
        return KAV_SIM_OK;
    });
    if (result == KAV_SIM_OK && outSerial) {
        // Copies 16 digits and the closing zero, so the caller's buffer needs at least 17 bytes.
        // It is written only on success.
        std::memcpy(outSerial, serialText.c_str(), serialText.size() + 1);
    }
    return result;
}

// Needs no removal first: the new card takes the place of the one in the reader.
KAV_SIM_EXPORT int KavSimInsertCard(const char* serial)
{
    return WithReader([&](Reader& reader) -> int {
        std::string serialText;
        const int result = ExistingSerial(serial, serialText);
        if (result == KAV_SIM_OK) {
            InsertCard(reader, serialText);
        }
        return result;
    });
}

KAV_SIM_EXPORT int KavSimQueueCard(const char* serial)
{
    return WithReader([&](Reader& reader) -> int {
        std::string serialText;
        const int result = ExistingSerial(serial, serialText);
        if (result == KAV_SIM_OK) {
            // Repeats are not filtered out, so one card can wait in the queue several times.
            reader.queue.push_back(serialText);
        }
        return result;
    });
}

KAV_SIM_EXPORT int KavSimRemoveCard(void)
{
    return WithReader([](Reader& reader) -> int {
        if (reader.card.empty()) {
            return KAV_SIM_NO_CARD;
        }
        // The generation and the queue stay as they are; only an insertion raises the generation.
        reader.card.clear();
        return KAV_SIM_OK;
    });
}

KAV_SIM_EXPORT int KavSimSetLogonVersion(int major, int minor)
{
    // The bounds keep the casts to uint8_t below from cutting a number down, as 256 would become
    // 0.
    if (major < 0 || major > 255 || minor < 0 || minor > 255) {
        return KAV_SIM_BAD_ARGUMENT;
    }
    // Uses Locked rather than WithReader because only the card's file changes. Version 0, 0 makes
    // LogonIssued false again while the other logon fields keep their contents.
    return Locked([&]() -> int {
        Reader reader;
        Card card;
        if (!LoadReader(reader) || reader.card.empty() || !LoadCard(reader.card, card)) {
            return KAV_SIM_NO_CARD;
        }
        card.logon.version = {static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
        return SaveCard(card) ? KAV_SIM_OK : KAV_SIM_IO;
    });
}

KAV_SIM_EXPORT int KavSimInject(const char* procedure, int n, const char* status)
{
    if (!procedure || !status || n < 1 || !KnownProcedure(procedure)) {
        return KAV_SIM_BAD_ARGUMENT;
    }
    std::string what = status;
    Bytes value;
    // The bytes from FromHex are not used; the call only checks that the four characters are
    // hexadecimal digits.
    if (what != "remove" && (what.size() != 4 || !FromHex(what, value))) {
        return KAV_SIM_BAD_ARGUMENT;
    }
    return Locked([&]() -> int {
        std::string content;
        (void)ReadFile(InjectionPath(), content);
        // Adds one line per entry behind those already waiting, for example "KavDeleteFile 2
        // 6983". Spaces part the fields, and the checks above let none into them.
        content += std::string(procedure) + " " + std::to_string(n) + " " + what + "\n";
        return WriteFileAtomic(InjectionPath(), content) ? KAV_SIM_OK : KAV_SIM_IO;
    });
}

// Gives nullptr outside the list, so a caller can count up from 0 until it comes. The text is
// static and must not be freed.
KAV_SIM_EXPORT const char* KavSimProcedureName(int index)
{
    return index >= 0 && index < static_cast<int>(std::size(kProcedures)) ? kProcedures[index] : nullptr;
}

KAV_SIM_EXPORT int KavSimClearJournal(void)
{
    return Locked([]() -> int {
        // Lines still waiting in this process would otherwise turn up in the emptied journal at
        // the next flush.
        FlushJournal();  // into the journal that goes
        return WriteFileAtomic(JournalPath(), std::string()) ? KAV_SIM_OK : KAV_SIM_IO;
    });
}

// Goes through Locked because FlushJournal may only be called by the holder of the device lock.
KAV_SIM_EXPORT int KavSimFlushJournal(void)
{
    return Locked([]() -> int {
        FlushJournal();
        return KAV_SIM_OK;
    });
}

}  // extern "C"
