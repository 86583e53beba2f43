#include "devices/sim/sim_store.h"

#include <fcntl.h>
#include <pthread.h>
#include <endian.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <utility>

namespace kavsim {

std::string DeviceDir()
{
    if (const char* dir = std::getenv("KAV_DEVICE_DIR"); dir && *dir) {
        return dir;
    }
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return std::string(data) + "/kav-keydesk/devices";
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/kav-keydesk/devices";
}

std::string DevicePath(const std::string& name)
{
    return DeviceDir() + "/" + name;
}

bool DeviceDirExists()
{
    struct stat st {};
    return stat(DeviceDir().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDeviceDir()
{
    const std::string dir = DeviceDir();
    for (size_t pos = 1; pos <= dir.size(); ++pos) {
        if (pos == dir.size() || dir[pos] == '/') {
            const std::string part = dir.substr(0, pos);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                return false;
            }
        }
    }
    return DeviceDirExists();
}

namespace {

using Clock = std::chrono::steady_clock;
// How long a view is trusted without looking at the files themselves.
constexpr auto kViewTrusted = std::chrono::milliseconds(250);

// The lock file of the device folder last used, with the folder pinned open
// so that a folder made anew under the same name is told apart.
struct LockFile {
    std::string dir;
    int dirFd = -1;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t* mapped = nullptr;  // the counter, mapped: reading it is no system call
    bool counted = false;        // the counter below was read from this file
    uint64_t counter = 0;
    uint64_t view = 0;
    Clock::time_point viewSince {};
    void Close()
    {
        if (mapped) {
            munmap(mapped, sizeof *mapped);
            mapped = nullptr;
        }
        for (int* f : {&dirFd, &fd}) {
            if (*f >= 0) {
                close(*f);
                *f = -1;
            }
        }
        dir.clear();
        counted = false;
    }
};

thread_local uint64_t t_view = 0;
thread_local bool t_changed = false;
thread_local bool t_locked = false;

std::mutex& LockTurn()
{
    static std::mutex mutex;
    return mutex;
}

LockFile& TheLockFile()
{
    static LockFile file;
    // A child shares the parent's open file, and with it the lock: it opens
    // its own.
    static const int registered = pthread_atfork(nullptr, nullptr, [] {
        TheLockFile().Close();
        t_view = 0;
        t_locked = false;
    });
    (void)registered;
    return file;
}

// Views are numbered for the process and never reused.
uint64_t NewView()
{
    static std::atomic<uint64_t> last {0};
    return ++last;
}

// The counter is kept little-endian in the first 8 bytes of the lock file.
bool ReadCounter(const LockFile& file, uint64_t& counter)
{
    if (file.mapped) {
        counter = le64toh(__atomic_load_n(file.mapped, __ATOMIC_ACQUIRE));
        return true;
    }
    uint64_t stored = 0;
    const ssize_t n = pread(file.fd, &stored, sizeof stored, 0);
    counter = n == sizeof stored ? le64toh(stored) : 0;
    return n >= 0;
}

bool WriteCounter(int fd, uint64_t counter)
{
    const uint64_t stored = htole64(counter);
    return pwrite(fd, &stored, sizeof stored, 0) == sizeof stored;
}

// Maps the counter, under the lock; a lock file shorter than the counter is
// lengthened first, since the mapping must not reach past its end.
void MapCounter(LockFile& file)
{
    struct stat st {};
    uint64_t counter = 0;
    if (fstat(file.fd, &st) != 0 ||
        (st.st_size < off_t(sizeof counter) && (!ReadCounter(file, counter) || !WriteCounter(file.fd, counter)))) {
        return;
    }
    void* mapping = mmap(nullptr, sizeof counter, PROT_READ, MAP_SHARED, file.fd, 0);
    if (mapping != MAP_FAILED) {
        file.mapped = static_cast<uint64_t*>(mapping);
    }
}

}  // namespace

DeviceLock::DeviceLock()
{
    const std::string dir = DeviceDir();
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return;
    }
    m_turn = std::unique_lock<std::mutex>(LockTurn());
    LockFile& file = TheLockFile();
    if (file.fd < 0 || file.dir != dir || file.device != st.st_dev || file.inode != st.st_ino) {
        file.Close();
        file.fd = open((dir + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        file.dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (file.fd < 0 || file.dirFd < 0) {
            file.Close();
            m_turn.unlock();
            return;
        }
        file.dir = dir;
        file.device = st.st_dev;
        file.inode = st.st_ino;
    }
    if (flock(file.fd, LOCK_EX) != 0) {
        file.Close();
        m_turn.unlock();
        return;
    }
    if (!file.mapped) {
        MapCounter(file);
    }
    uint64_t counter = 0;
    const bool counted = ReadCounter(file, counter);
    const Clock::time_point now = Clock::now();
    if (!counted || !file.counted || counter != file.counter || now - file.viewSince > kViewTrusted) {
        file.counted = counted;
        file.counter = counter;
        file.view = NewView();
        file.viewSince = now;
    }
    m_fd = file.fd;
    t_view = file.view;
    t_changed = false;
    t_locked = true;
}

DeviceLock::~DeviceLock()
{
    if (m_fd >= 0) {
        t_view = 0;
        t_locked = false;
        flock(m_fd, LOCK_UN);
    }
}

UnchangedView::UnchangedView() : m_turn(LockTurn())
{
    const LockFile& file = TheLockFile();
    uint64_t counter = 0;
    if (file.fd < 0 || !file.mapped || !file.counted || Clock::now() - file.viewSince > kViewTrusted ||
        file.dir != DeviceDir() || !ReadCounter(file, counter) || counter != file.counter) {
        m_turn.unlock();
        return;
    }
    t_view = file.view;
    m_valid = true;
}

UnchangedView::~UnchangedView()
{
    if (m_valid) {
        t_view = 0;
    }
}

bool HoldsDeviceLock()
{
    return t_locked;
}

uint64_t HeldView()
{
    return t_view;
}

void NoteDeviceChange()
{
    if (!t_locked) {
        return;
    }
    // The holder's views of the files are its own from here on: a new one.
    LockFile& file = TheLockFile();
    file.view = NewView();
    t_view = file.view;
    if (!t_changed) {
        t_changed = true;
        uint64_t counter = 0;
        file.counted = ReadCounter(file, counter) && WriteCounter(file.fd, counter + 1);
        file.counter = counter + 1;
    }
}

std::string Record::Text(const std::string& key) const
{
    const auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
}

bool Record::GetBytes(const std::string& key, Bytes& out, size_t size) const
{
    Bytes value;
    if (!Has(key) || !FromHex(Text(key), value) || (size != 0 && value.size() != size)) {
        return false;
    }
    out = std::move(value);
    return true;
}

int Record::Int(const std::string& key, int fallback) const
{
    const std::string text = Text(key);
    if (text.empty()) {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end && *end == '\0' ? static_cast<int>(value) : fallback;
}

bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

namespace {

// One version of a state file. Every write replaces the file by a rename, so
// a change made by any process gives another inode; the cache keeps the file
// it read open, so that inode cannot be reused for a newer file meanwhile.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileStamp StampOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

class OpenFile {
public:
    explicit OpenFile(int fd = -1) : m_fd(fd) {}
    ~OpenFile() { Reset(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile(OpenFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    OpenFile& operator=(OpenFile&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int fd() const { return m_fd; }

private:
    void Reset()
    {
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    int m_fd;
};

// Records as last read or written by this process, so that a call re-reads
// a state file only when another process has replaced it.
struct CachedRecord {
    OpenFile file;
    FileStamp stamp;
    uint64_t view = 0;  // the view in which the file was last seen to be this one
    std::string magic;
    Record record;
};

std::mutex& CacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<std::string, CachedRecord>& Cache()
{
    static std::unordered_map<std::string, CachedRecord> cache;
    return cache;
}

bool ParseRecord(const std::string& content, const char* magic, Record& out)
{
    std::istringstream in(content);
    std::string line;
    if (!std::getline(in, line) || line != magic) {
        return false;
    }
    Record record;
    while (std::getline(in, line)) {
        const size_t space = line.find(' ');
        if (space == std::string::npos) {
            record.SetText(line, std::string());
        } else {
            record.SetText(line.substr(0, space), line.substr(space + 1));
        }
    }
    out = std::move(record);
    return true;
}

bool ReadAll(int fd, size_t size, std::string& out)
{
    out.assign(size, '\0');
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, out.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    out.resize(done);
    return true;
}

void Remember(const std::string& path, OpenFile file, const FileStamp& stamp, const char* magic, const Record& record)
{
    const std::lock_guard<std::mutex> guard(CacheMutex());
    Cache()[path] = CachedRecord{std::move(file), stamp, HeldView(), magic, record};
}

}  // namespace

bool ReadRecord(const std::string& path, const char* magic, Record& out)
{
    const uint64_t view = HeldView();
    if (view != 0) {
        const std::lock_guard<std::mutex> guard(CacheMutex());
        const auto it = Cache().find(path);
        if (it != Cache().end() && it->second.view == view && it->second.magic == magic) {
            out = it->second.record;
            return true;
        }
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return false;
    }
    {
        const std::lock_guard<std::mutex> guard(CacheMutex());
        const auto it = Cache().find(path);
        if (it != Cache().end() && it->second.stamp == StampOf(st) && it->second.magic == magic) {
            it->second.view = view;
            out = it->second.record;
            return true;
        }
    }
    OpenFile file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string content;
    Record record;
    if (file.fd() < 0 || fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !ReadAll(file.fd(), static_cast<size_t>(st.st_size), content) || !ParseRecord(content, magic, record)) {
        return false;
    }
    // Remembered only when read whole: a file growing meanwhile is written
    // in place by someone else and is read again next time.
    if (content.size() == static_cast<size_t>(st.st_size)) {
        Remember(path, std::move(file), StampOf(st), magic, record);
    }
    out = std::move(record);
    return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& content)
{
    const std::string temp = path + ".tmp." + std::to_string(getpid());
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n <= 0) {
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    NoteDeviceChange();
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool WriteRecord(const std::string& path, const char* magic, const Record& record)
{
    std::string content = std::string(magic) + "\n";
    for (const auto& [key, value] : record.Values()) {
        content += key + " " + value + "\n";
    }
    if (!WriteFileAtomic(path, content)) {
        return false;
    }
    // Writes run under the device lock, so the file there now is this one.
    OpenFile file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (file.fd() >= 0 && fstat(file.fd(), &st) == 0) {
        Remember(path, std::move(file), StampOf(st), magic, record);
    }
    return true;
}

}  // namespace kavsim
