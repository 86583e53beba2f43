#include "devices/sim/sim_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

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

DeviceLock::DeviceLock()
{
    if (!DeviceDirExists()) {
        return;
    }
    m_fd = open(DevicePath(".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0) {
        close(m_fd);
        m_fd = -1;
    }
}

DeviceLock::~DeviceLock()
{
    if (m_fd >= 0) {
        flock(m_fd, LOCK_UN);
        close(m_fd);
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

bool ReadRecord(const std::string& path, const char* magic, Record& out)
{
    std::string content;
    if (!ReadFile(path, content)) {
        return false;
    }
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
    return WriteFileAtomic(path, content);
}

}  // namespace kavsim
