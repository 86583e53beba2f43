#pragma once
// One procedure call of a simulated library: it runs under the device lock,
// honours failure injection, stores what it changed atomically and leaves a
// line in the journal. The process's card session lives here too, shared by
// the card libraries as the reader is shared by the maker's.

#include "devices/sim/sim_card.h"
#include "devices/sim/sim_qdv.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kavsim {

// Which password checks of one library's area have passed in this session.
struct AreaAccess {
    int area = -1;
    bool issuer = false;
    bool owner = false;
    void Clear() { *this = AreaAccess(); }
    void Passed(int checkedArea, int kind);
    bool CanWrite(int forArea = 0) const { return area == forArea && issuer; }
    bool CanRead(int forArea = 0) const { return area == forArea && (issuer || owner); }
};

struct Session {
    bool open = false;
    std::string dir;  // the device folder the session was opened in
    std::string serial;
    int generation = 0;
    int lockFd = -1;  // held while open, so one process at a time uses the reader
    AreaAccess standard, logon, user, extension;
    bool fingerprintVerified = false;
    void ClearAccess();
    // Ends the session and lets the reader go.
    void Close();
};
// The session of this process; a session opened in another device folder
// (KAV_DEVICE_DIR changed since) no longer counts and is closed.
Session& TheSession();

class Context {
public:
    Context();
    explicit Context(bool deviceExists) : m_exists(deviceExists) {}
    bool deviceExists() const { return m_exists; }
    // The QDV, nullptr when there is none.
    const Qdv* qdv();
    Reader& reader();
    void ReaderChanged() { m_readerDirty = true; }
    // The card in the reader (nullptr when empty or unreadable).
    Card* readerCard();
    // The card of the open session: kCardNotOpen, kCardRemoved or 0.
    uint32_t SessionCard(Card*& card);
    void CardChanged() { m_cardDirty = true; }
    bool Changed() const { return m_readerDirty || m_cardDirty; }
    [[nodiscard]] bool Save();

private:
    bool m_exists = false;
    std::shared_ptr<const Qdv> m_qdv;
    bool m_qdvLoaded = false;
    std::optional<Reader> m_reader;
    bool m_readerDirty = false;
    std::optional<Card> m_card;
    bool m_cardLoaded = false;
    bool m_cardDirty = false;
};

// The body of a call, borrowed for the call (a std::function would allocate
// for every call of a procedure).
class Body {
public:
    template <typename F>
    Body(const F& body)  // NOLINT(google-explicit-constructor): lambdas are handed in as they are
        : m_body(&body), m_run([](const void* f, Context& ctx) -> uint32_t { return (*static_cast<const F*>(f))(ctx); })
    {
    }
    uint32_t operator()(Context& ctx) const { return m_run(m_body, ctx); }

private:
    const void* m_body;
    uint32_t (*m_run)(const void*, Context&);
};
// Runs a procedure; args is the journal's text of its main arguments (never
// passwords or keys).
uint32_t Call(const char* procedure, const std::string& args, const Body& body);
// The same for a procedure that changes nothing on the device: while no
// process changed the device folder since this one last looked, the call
// runs without taking the lock.
uint32_t CallReading(const char* procedure, const std::string& args, const Body& body);
// A 16-bit status and its four-digit text.
uint16_t Status16(uint32_t status, char* text);

// A procedure that is present but never needed: it only says so.
int32_t NotSupported(const char* procedure);

// Journal and failure injection, shared with kavsim.
std::string JournalPath();
// Writes the journal lines of this process that still wait; called by the
// holder of the device lock.
void FlushJournal();
std::string InjectionPath();
// Tries session-free operations: true when the injection file asks for
// this procedure now (the entry is consumed).
enum class Injection { None, Status, Remove };
Injection TakeInjection(const std::string& procedure, uint32_t& status);

}  // namespace kavsim
