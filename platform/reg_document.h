#pragma once
// The registry file's contents in memory: keys in file order, each with its
// lines in file order. Value kinds this layer does not read (hex:, hex(N):)
// and comments are kept verbatim so a rewrite never drops what the file held.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kav::platform {

struct RegEntry {
    enum class Kind { String, Dword, Raw, Comment };
    Kind kind = Kind::String;
    QString name;  // value name; empty for the default value "@"
    QString text;  // String: the value; Raw: the text after '='; Comment: the line
    quint32 dword = 0;
};

class RegSection {
public:
    explicit RegSection(const QString& path) : m_path(path) {}
    // Full key path as written, e.g. "HKEY_LOCAL_MACHINE\SOFTWARE\X".
    const QString& Path() const { return m_path; }
    const std::vector<RegEntry>& Entries() const { return m_entries; }

    const RegEntry* FindValue(const QString& name) const;
    // Replaces the value of the same name in place, or appends it.
    void SetValue(const RegEntry& entry);
    void AddComment(const QString& line);
    bool RemoveValue(const QString& name);

private:
    void Reindex();

    QString m_path;
    std::vector<RegEntry> m_entries;
    QHash<QString, size_t> m_valueIndex;  // folded name -> entry
};

class RegDocument {
public:
    // Parses the file's bytes. On a format error returns nullopt and sets
    // `error` to "<file>, line <n>: <what>". Empty input is an empty registry.
    static std::optional<RegDocument> Parse(const QByteArray& data, const QString& fileName, QString* error);
    QByteArray Serialize() const;

    // A key exists when it has a section or any key below it has one (as
    // when a .reg file is imported).
    bool KeyExists(const QString& path) const;
    const RegSection* FindSection(const QString& path) const;
    // The key's section, added when missing.
    RegSection& EnsureSection(const QString& path);
    // Removes the key and every key below it; false when it does not exist.
    bool RemoveKeyTree(const QString& path);

private:
    void Reindex();

    QStringList m_leadingComments;
    std::vector<RegSection> m_sections;
    QHash<QString, size_t> m_sectionIndex;  // folded path -> section
    QSet<QString> m_keys;                   // folded paths of every key, sections and their ancestors
};

// Registry names compare without regard to case.
QString FoldRegName(const QString& name);

}  // namespace kav::platform
