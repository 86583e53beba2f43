#pragma once
// The registry stand-in: keys and values of HKEY_LOCAL_MACHINE kept in a text
// file in the .reg export format (UTF-8) at $KAV_REGISTRY, by default
// $XDG_CONFIG_HOME/kav-keydesk/registry.reg.
//
// Every change is applied under a file lock to the file as it is on disk at
// that moment and written through a temporary file renamed over it, so two
// processes writing at once lose nothing and a reader never sees half a file.
// A file that does not parse is reported (file and line) and never rewritten.

#include <QString>
#include <optional>

#include "platform/reg_document.h"

namespace kav::platform {

// Access rights as the callers pass them; this layer accepts and ignores them.
inline constexpr quint32 kKeyRead = 0x20019;
inline constexpr quint32 kKeyWrite = 0x2001F;
inline constexpr quint32 kKeyWow64_32Key = 0x200;

// Invalid: a key or value name (or a text) that the file cannot hold, such as
// an empty key path part or a line break.
enum class RegStatus { Ok, NotFound, Invalid, Malformed, IoError };

struct [[nodiscard]] RegResult {
    RegStatus status = RegStatus::Ok;
    QString message;  // empty when Ok

    bool Ok() const { return status == RegStatus::Ok; }
    explicit operator bool() const { return Ok(); }
};

enum class RegValueType { Missing, String, Dword, Other };

// The path of the registry file in use.
QString RegistryFilePath();

// An open key: what was in it when it was opened (or last written through
// it). Obtained from Registry::OpenKey / CreateKey or RegistryKey::OpenSubKey.
class RegistryKey {
public:
    RegistryKey() = default;

    // "SOFTWARE\Tavrenne\Kav Keydesk": the path below HKEY_LOCAL_MACHINE.
    const QString& Path() const { return m_path; }
    bool IsOpen() const { return !m_path.isEmpty(); }

    RegValueType ValueType(const QString& name) const;
    // nullopt when the value is missing or of another type.
    std::optional<quint32> ReadDword(const QString& name) const;
    std::optional<QString> ReadString(const QString& name) const;

    RegResult WriteDword(const QString& name, quint32 value);
    RegResult WriteString(const QString& name, const QString& value);
    // NotFound when the value does not exist.
    RegResult DeleteValue(const QString& name);

    RegResult OpenSubKey(const QString& subKey, quint32 access, RegistryKey* out) const;
    RegResult CreateSubKey(const QString& subKey, quint32 access, RegistryKey* out) const;

private:
    friend class Registry;
    RegResult WriteEntry(const RegEntry& entry);

    QString m_file;
    QString m_path;
    RegSection m_values{QString()};
};

class Registry {
public:
    // The file named by RegistryFilePath() at the time of the call.
    Registry();
    explicit Registry(const QString& filePath);

    const QString& FilePath() const { return m_file; }

    // Opens an existing key below HKEY_LOCAL_MACHINE (a leading "\" is
    // allowed); NotFound when it does not exist. Nothing is created.
    RegResult OpenKey(const QString& path, quint32 access, RegistryKey* out) const;
    // Opens the key, creating it (and the file and its folder) when missing.
    RegResult CreateKey(const QString& path, quint32 access, RegistryKey* out) const;
    // Removes the key with every key below it; NotFound when it does not exist.
    RegResult DeleteKey(const QString& path) const;

private:
    QString m_file;
};

}  // namespace kav::platform
