#pragma once
// Where the simulated hardware keeps its state and how it is read and
// written: one folder (KAV_DEVICE_DIR), a lock file serialising every change
// between processes, and small "key value" text records replaced atomically.

#include "devices/sim/sim_bytes.h"

#include <map>
#include <mutex>
#include <string>

namespace kavsim {

// KAV_DEVICE_DIR, else $XDG_DATA_HOME/kav-keydesk/devices, else
// ~/.local/share/kav-keydesk/devices.
std::string DeviceDir();
std::string DevicePath(const std::string& name);
[[nodiscard]] bool DeviceDirExists();
[[nodiscard]] bool MakeDeviceDir();

// Holds the device lock (flock on <dir>/.lock) for its lifetime; held() is
// false when the folder does not exist or the lock cannot be taken. The lock
// file stays open for the process; threads of one process take turns on a
// mutex first, since they share that open file.
//
// The lock file also keeps a change counter: every change of the folder made
// under the lock advances it, so a holder that finds it where it left it
// knows that no process changed a state file meanwhile and needs to look at
// none of them. That knowledge is trusted for a quarter of a second at most,
// so that a file changed by hand, outside the lock, is still noticed.
class DeviceLock {
public:
    DeviceLock();
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
    bool held() const { return m_fd >= 0; }

private:
    std::unique_lock<std::mutex> m_turn;
    int m_fd = -1;
};

// For calls that change nothing: valid() when, without taking the lock, the
// counter shows that nothing changed since this process last held it (and
// that was recently); what the process knows of the files holds then.
// Otherwise the call takes the DeviceLock.
class UnchangedView {
public:
    UnchangedView();
    ~UnchangedView();
    UnchangedView(const UnchangedView&) = delete;
    UnchangedView& operator=(const UnchangedView&) = delete;
    bool valid() const { return m_valid; }

private:
    std::unique_lock<std::mutex> m_turn;
    bool m_valid = false;
};

// While this thread holds the device lock or a valid UnchangedView: a number
// naming what it knows of the folder (equal numbers: nothing changed in
// between); 0 otherwise.
uint64_t HeldView();
bool HoldsDeviceLock();
// Called before a change of the folder under the lock: advances the counter
// (once per holding) and starts a new view.
void NoteDeviceChange();

class Record {
public:
    bool Has(const std::string& key) const { return m_values.count(key) != 0; }
    std::string Text(const std::string& key) const;
    // Hex bytes; false when missing, malformed or not of the expected size
    // (size 0: any size).
    bool GetBytes(const std::string& key, Bytes& out, size_t size = 0) const;
    int Int(const std::string& key, int fallback = 0) const;
    void SetText(const std::string& key, const std::string& value) { m_values[key] = value; }
    void SetBytes(const std::string& key, const Bytes& value) { m_values[key] = ToHex(value); }
    void SetInt(const std::string& key, int value) { m_values[key] = std::to_string(value); }
    const std::map<std::string, std::string>& Values() const { return m_values; }

private:
    std::map<std::string, std::string> m_values;
};

// Reads a record whose first line is the magic text; false when the file is
// missing or not such a record.
[[nodiscard]] bool ReadRecord(const std::string& path, const char* magic, Record& out);
// Writes to a temporary file in the same folder and renames it over the
// target.
[[nodiscard]] bool WriteRecord(const std::string& path, const char* magic, const Record& record);
[[nodiscard]] bool WriteFileAtomic(const std::string& path, const std::string& content);
[[nodiscard]] bool ReadFile(const std::string& path, std::string& out);

}  // namespace kavsim
