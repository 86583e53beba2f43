#include "devices/sim/sim_call.h"

#include "devices/sim/sim_store.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <sstream>

namespace kavsim {

namespace {
constexpr off_t kJournalLimit = 4 * 1024 * 1024;
// Lines of calls made without the lock wait at most this long, or until
// this many bytes wait, before they are written.
constexpr auto kJournalDelay = std::chrono::milliseconds(50);
constexpr size_t kJournalBuffer = 16 * 1024;
constexpr uint32_t kInternalError = 0x9999;
constexpr uint32_t kNotSupported = 0x8099;
}  // namespace

void AreaAccess::Passed(int checkedArea, int kind)
{
    if (area != checkedArea) {
        Clear();
        area = checkedArea;
    }
    (kind == kIssuer ? issuer : owner) = true;
}

void Session::ClearAccess()
{
    standard.Clear();
    logon.Clear();
    user.Clear();
    extension.Clear();
    fingerprintVerified = false;
}

void Session::Close()
{
    if (lockFd >= 0) {
        flock(lockFd, LOCK_UN);
        close(lockFd);
    }
    *this = Session();
}

Session& TheSession()
{
    static Session session;
    if (session.open && session.dir != DeviceDir()) {
        session.Close();
    }
    return session;
}

Context::Context() : m_exists(DeviceDirExists()) {}

const Qdv* Context::qdv()
{
    if (!m_qdvLoaded) {
        m_qdvLoaded = true;
        if (m_exists) {
            m_qdv = LoadSharedQdv();
        }
    }
    return m_qdv.get();
}

Reader& Context::reader()
{
    if (!m_reader) {
        Reader reader;
        if (m_exists) {
            (void)LoadReader(reader);
        }
        m_reader = std::move(reader);
    }
    return *m_reader;
}

Card* Context::readerCard()
{
    if (!m_cardLoaded) {
        m_cardLoaded = true;
        Card card;
        if (!reader().card.empty() && LoadCard(reader().card, card)) {
            m_card = std::move(card);
        }
    }
    return m_card ? &*m_card : nullptr;
}

uint32_t Context::SessionCard(Card*& card)
{
    const Session& session = TheSession();
    if (!session.open) {
        return kCardNotOpen;
    }
    if (reader().card != session.serial || reader().generation != session.generation) {
        return kCardRemoved;
    }
    card = readerCard();
    return card ? kCardOk : kCardRemoved;
}

bool Context::Save()
{
    bool ok = true;
    if (m_readerDirty && m_reader) {
        ok = SaveReader(*m_reader) && ok;
    }
    if (m_cardDirty && m_card) {
        ok = SaveCard(*m_card) && ok;
    }
    return ok;
}

std::string JournalPath()
{
    return DevicePath("journal.log");
}

std::string InjectionPath()
{
    return DevicePath("inject.state");
}

namespace {
// The view in which the injection file was last found missing or empty.
uint64_t g_noInjectionView = 0;  // used by the holder of the device lock or view
}  // namespace

Injection TakeInjection(const std::string& procedure, uint32_t& status)
{
    // Most calls find no injection file, and when nothing changed in the
    // folder since the last look, they do not look again.
    const uint64_t view = HeldView();
    if (view != 0 && view == g_noInjectionView) {
        return Injection::None;
    }
    if (!HoldsDeviceLock()) {
        return Injection::None;  // only ever asked under the lock
    }
    uint64_t& noneInView = g_noInjectionView;
    struct stat st {};
    std::string content;
    if (stat(InjectionPath().c_str(), &st) != 0 || st.st_size == 0 || !ReadFile(InjectionPath(), content) ||
        content.empty()) {
        noneInView = view;
        return Injection::None;
    }
    std::istringstream in(content);
    std::string line;
    std::string kept;
    Injection fired = Injection::None;
    bool changed = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        long count = 0;
        std::string what;
        if (!(fields >> name >> count >> what)) {
            changed = true;  // drop a malformed line
            continue;
        }
        if (name == procedure && fired == Injection::None) {
            changed = true;
            if (--count <= 0) {
                if (what == "remove") {
                    fired = Injection::Remove;
                } else {
                    fired = Injection::Status;
                    status = static_cast<uint32_t>(std::strtoul(what.c_str(), nullptr, 16));
                }
                continue;
            }
        }
        kept += name + " " + std::to_string(count) + " " + what + "\n";
    }
    if (changed) {
        (void)WriteFileAtomic(InjectionPath(), kept);
    }
    return fired;
}

namespace {

// The journal stays open between calls; it is opened again when it was
// rotated, cleared or removed, which gives the path another inode. Those
// happen under the device lock, so while nothing changed in the folder the
// path is not looked at; the size is counted on from the last look.
//
// The lines of calls that run without the lock (a run of cipher calls) are
// kept and written together: with the next call under the lock, before that
// lock is released, once they are a few milliseconds old or fill the buffer,
// and when the process ends. Each write() holds whole lines, so the lines
// of several processes never mix, and the lines kept go to the file they
// were made for (a journal cleared meanwhile does not get them).
struct JournalFile {
    std::string path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t view = 0;
    off_t size = 0;
    std::string pending;
    std::chrono::steady_clock::time_point pendingSince;
    ~JournalFile()
    {
        Flush();
        Close();
    }
    void Flush()
    {
        if (fd >= 0 && !pending.empty() && write(fd, pending.data(), pending.size()) > 0) {
            size += static_cast<off_t>(pending.size());
        }
        pending.clear();
    }
    void Close()
    {
        if (fd >= 0) {
            close(fd);
        }
        fd = -1;
    }
};

JournalFile& TheJournal()
{
    static JournalFile journal;  // used by the holder of the device lock or view
    return journal;
}

// The journal needs no look at the folder: a line can go straight in.
bool JournalReady(const std::string& path)
{
    const JournalFile& journal = TheJournal();
    return journal.fd >= 0 && journal.view != 0 && journal.view == HeldView() && journal.path == path &&
           journal.size <= kJournalLimit;
}

pid_t ThisProcess()
{
    static pid_t pid = getpid();
    // A child starts without the parent's waiting lines, and looks at the
    // journal afresh.
    static const int registered = pthread_atfork(nullptr, nullptr, [] {
        pid = getpid();
        TheJournal().pending.clear();
        TheJournal().view = 0;
    });
    (void)registered;
    return pid;
}

// Notes a call; `defer` lets its line wait (a call without the lock).
void Journal(const char* procedure, const std::string& args, uint32_t status, bool injected, bool defer)
{
    JournalFile& journal = TheJournal();
    const std::string path = JournalPath();
    if (!JournalReady(path)) {
        // What waits belongs to the file as it was.
        journal.Flush();
        struct stat st {};
        const bool exists = stat(path.c_str(), &st) == 0;
        if (exists && st.st_size > kJournalLimit) {
            NoteDeviceChange();
            (void)rename(path.c_str(), (path + ".1").c_str());
            journal.Close();
        } else if (!exists || journal.path != path || st.st_dev != journal.device || st.st_ino != journal.inode) {
            journal.Close();
        }
        journal.size = exists ? st.st_size : 0;
        if (journal.fd < 0) {
            journal.fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            if (journal.fd < 0 || fstat(journal.fd, &st) != 0) {
                journal.Close();
                return;
            }
            journal.path = path;
            journal.device = st.st_dev;
            journal.inode = st.st_ino;
            journal.size = st.st_size;
        }
        journal.view = HeldView();
    }
    const auto now = std::chrono::steady_clock::now();
    std::string& pending = journal.pending;
    if (pending.empty()) {
        journal.pendingSince = now;
    }
    // "<pid> <procedure>[ <args>] -> <status, 4 or more hex digits>[ (injected)]",
    // appended in place: every call leaves one.
    char digits[16];
    const char* const pidEnd = std::to_chars(digits, digits + sizeof digits, static_cast<int>(ThisProcess())).ptr;
    pending.append(digits, static_cast<size_t>(pidEnd - digits)).append(1, ' ').append(procedure);
    if (!args.empty()) {
        pending.append(1, ' ').append(args);
    }
    pending.append(" -> ");
    const char* const hexEnd = std::to_chars(digits, digits + sizeof digits, status, 16).ptr;
    const auto hexSize = static_cast<size_t>(hexEnd - digits);
    pending.append(hexSize < 4 ? 4 - hexSize : 0, '0');
    for (const char* c = digits; c != hexEnd; ++c) {
        pending.append(1, *c >= 'a' ? static_cast<char>(*c - 'a' + 'A') : *c);
    }
    pending.append(injected ? " (injected)\n" : "\n");
    if (!defer || pending.size() >= kJournalBuffer || now - journal.pendingSince >= kJournalDelay) {
        journal.Flush();
    }
}

}  // namespace

void FlushJournal()
{
    TheJournal().Flush();
}

namespace {

}  // namespace

uint32_t Call(const char* procedure, const std::string& args, const Body& body)
{
    try {
        DeviceLock lock;
        Context context(lock.held() || DeviceDirExists());
        uint32_t status = 0;
        Injection injection = lock.held() ? TakeInjection(procedure, status) : Injection::None;
        if (injection == Injection::Remove) {
            context.reader().card.clear();
            context.ReaderChanged();
        }
        if (injection != Injection::Status) {
            status = body(context);
        }
        if (!context.Save() && status == 0) {
            status = kCardWriteError;
        }
        if (lock.held()) {
            Journal(procedure, args, status, injection == Injection::Status, false);
        }
        return status;
    } catch (...) {
        return kInternalError;
    }
}

uint32_t CallReading(const char* procedure, const std::string& args, const Body& body)
{
    try {
        {
            UnchangedView view;
            if (view.valid() && HeldView() == g_noInjectionView && JournalReady(JournalPath())) {
                Context context(true);
                const uint32_t status = body(context);
                if (!context.Changed()) {
                    Journal(procedure, args, status, false, true);
                    return status;
                }
            }
        }
        // Something to look at, or to store after all: the whole call under the lock.
        return Call(procedure, args, body);
    } catch (...) {
        return kInternalError;
    }
}

int32_t NotSupported(const char* procedure)
{
    return static_cast<int32_t>(Call(procedure, "", [](Context&) { return kNotSupported; }));
}

uint16_t Status16(uint32_t status, char* text)
{
    const auto value = static_cast<uint16_t>(status);
    if (text) {
        std::snprintf(text, 5, "%04X", value);
    }
    return value;
}

}  // namespace kavsim
