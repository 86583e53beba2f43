#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>

#include "platform/lock_file.h"
#include "platform/whole_file.h"

namespace kav::platform {
namespace {

const QString kRoot = QStringLiteral("HKEY_LOCAL_MACHINE\\");

RegResult Fail(RegStatus status, const QString& message)
{
    return {status, message};
}

bool HoldsLineBreak(const QString& text)
{
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            return true;
        }
    }
    return false;
}

// Turns a caller's key path into the full path written in the file.
RegResult FullKeyPath(QString path, QString* full)
{
    while (path.startsWith(u'\\')) {
        path.remove(0, 1);
    }
    if (path.isEmpty() || path.split(u'\\').contains(QString()) || HoldsLineBreak(path) || path.contains(u']')) {
        return Fail(RegStatus::Invalid, QStringLiteral("invalid registry key path \"%1\"").arg(path));
    }
    *full = kRoot + path;
    return {};
}

RegResult Load(const QString& file, std::optional<RegDocument>* doc)
{
    QFile f(file);
    if (!f.exists()) {
        *doc = RegDocument();
        return {};
    }
    if (!f.open(QIODevice::ReadOnly)) {
        return Fail(RegStatus::IoError, QStringLiteral("%1: %2").arg(file, f.errorString()));
    }
    QString error;
    *doc = RegDocument::Parse(f.readAll(), file, &error);
    if (!*doc) {
        return Fail(RegStatus::Malformed, error);
    }
    return {};
}

// A writer killed inside its write leaves the save-file helper's temporary
// ("registry.reg.XXXXXX") beside the file. Under the lock no other writer has
// one open, so whatever matches that pattern is stale.
void RemoveStaleTemporaries(const QString& file)
{
    const QFileInfo target(file);
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(target.fileName()) + QStringLiteral("\\.[A-Za-z0-9]{6}")));
    QDir folder = target.absoluteDir();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (pattern.match(name).hasMatch() && !QFileInfo(folder.filePath(name)).isSymLink()) {
            folder.remove(name);
        }
    }
}

// Applies a change to the file as it is now, under the lock, and writes the
// result through a temporary file in the same folder renamed over the file.
// `change` sets its bool to false when it changed nothing.
RegResult Mutate(const QString& file, const std::function<RegResult(RegDocument&, bool&)>& change)
{
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        return Fail(RegStatus::IoError, QStringLiteral("%1: cannot create the folder").arg(folder));
    }
    LockFile lock(file + QStringLiteral(".lock"), LockFile::Mode::Wait);
    if (!lock.IsLocked()) {
        return Fail(RegStatus::IoError, lock.ErrorText());
    }
    RemoveStaleTemporaries(file);
    std::optional<RegDocument> doc;
    if (RegResult r = Load(file, &doc); !r) {
        return r;
    }
    bool changed = true;
    if (RegResult r = change(*doc, changed); !r || !changed) {
        return r;
    }
    QString error;
    if (!WriteWholeFile(file, doc->Serialize(), FileAccess::Usual, &error)) {
        return Fail(RegStatus::IoError, error);
    }
    return {};
}

RegResult KeyNotFound(const QString& full)
{
    return Fail(RegStatus::NotFound, QStringLiteral("registry key \"%1\" does not exist").arg(full));
}

}  // namespace

QString RegistryFilePath()
{
    const QString env = qEnvironmentVariable("KAV_REGISTRY");
    if (!env.isEmpty()) {
        return env;
    }
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config)) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return config + QStringLiteral("/kav-keydesk/registry.reg");
}

Registry::Registry() : m_file(RegistryFilePath()) {}

Registry::Registry(const QString& filePath) : m_file(filePath) {}

RegResult Registry::OpenKey(const QString& path, quint32 /*access*/, RegistryKey* out) const
{
    QString full;
    if (RegResult r = FullKeyPath(path, &full); !r) {
        return r;
    }
    std::optional<RegDocument> doc;
    if (RegResult r = Load(m_file, &doc); !r) {
        return r;
    }
    if (!doc->KeyExists(full)) {
        return KeyNotFound(full);
    }
    out->m_file = m_file;
    out->m_path = full.mid(kRoot.size());
    const RegSection* section = doc->FindSection(full);
    out->m_values = section ? *section : RegSection(full);
    return {};
}

RegResult Registry::CreateKey(const QString& path, quint32 access, RegistryKey* out) const
{
    QString full;
    if (RegResult r = FullKeyPath(path, &full); !r) {
        return r;
    }
    RegResult r = Mutate(m_file, [&](RegDocument& doc, bool& changed) {
        changed = !doc.KeyExists(full);
        if (changed) {
            doc.EnsureSection(full);
        }
        return RegResult{};
    });
    return r ? OpenKey(path, access, out) : r;
}

RegResult Registry::DeleteKey(const QString& path) const
{
    QString full;
    if (RegResult r = FullKeyPath(path, &full); !r) {
        return r;
    }
    return Mutate(m_file,
                  [&](RegDocument& doc, bool&) { return doc.RemoveKeyTree(full) ? RegResult{} : KeyNotFound(full); });
}

RegValueType RegistryKey::ValueType(const QString& name) const
{
    const RegEntry* e = m_values.FindValue(name);
    if (!e) {
        return RegValueType::Missing;
    }
    switch (e->kind) {
        case RegEntry::Kind::String:
            return RegValueType::String;
        case RegEntry::Kind::Dword:
            return RegValueType::Dword;
        default:
            return RegValueType::Other;
    }
}

std::optional<quint32> RegistryKey::ReadDword(const QString& name) const
{
    const RegEntry* e = m_values.FindValue(name);
    return e && e->kind == RegEntry::Kind::Dword ? std::optional<quint32>(e->dword) : std::nullopt;
}

std::optional<QString> RegistryKey::ReadString(const QString& name) const
{
    const RegEntry* e = m_values.FindValue(name);
    return e && e->kind == RegEntry::Kind::String ? std::optional<QString>(e->text) : std::nullopt;
}

RegResult RegistryKey::WriteDword(const QString& name, quint32 value)
{
    return WriteEntry({RegEntry::Kind::Dword, name, {}, value});
}

RegResult RegistryKey::WriteString(const QString& name, const QString& value)
{
    if (HoldsLineBreak(value)) {
        return Fail(RegStatus::Invalid, QStringLiteral("registry value \"%1\": a text with a line break").arg(name));
    }
    return WriteEntry({RegEntry::Kind::String, name, value, 0});
}

RegResult RegistryKey::WriteEntry(const RegEntry& entry)
{
    if (!IsOpen()) {
        return Fail(RegStatus::Invalid, QStringLiteral("registry key not open"));
    }
    if (HoldsLineBreak(entry.name)) {
        return Fail(RegStatus::Invalid, QStringLiteral("registry value name with a line break"));
    }
    const QString full = kRoot + m_path;
    return Mutate(m_file, [&](RegDocument& doc, bool&) {
        // Another process may have removed the key since it was opened.
        if (!doc.KeyExists(full)) {
            return KeyNotFound(full);
        }
        RegSection& section = doc.EnsureSection(full);
        section.SetValue(entry);
        m_values = section;
        return RegResult{};
    });
}

RegResult RegistryKey::DeleteValue(const QString& name)
{
    if (!IsOpen()) {
        return Fail(RegStatus::Invalid, QStringLiteral("registry key not open"));
    }
    const QString full = kRoot + m_path;
    return Mutate(m_file, [&](RegDocument& doc, bool&) {
        const RegSection* found = doc.FindSection(full);
        if (!found || !found->FindValue(name)) {
            return Fail(RegStatus::NotFound,
                        QStringLiteral("registry value \"%1\" does not exist in \"%2\"").arg(name, full));
        }
        RegSection& section = doc.EnsureSection(full);
        section.RemoveValue(name);
        m_values = section;
        return RegResult{};
    });
}

RegResult RegistryKey::OpenSubKey(const QString& subKey, quint32 access, RegistryKey* out) const
{
    return Registry(m_file).OpenKey(m_path + u'\\' + subKey, access, out);
}

RegResult RegistryKey::CreateSubKey(const QString& subKey, quint32 access, RegistryKey* out) const
{
    return Registry(m_file).CreateKey(m_path + u'\\' + subKey, access, out);
}

}  // namespace kav::platform
