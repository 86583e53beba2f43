#include "platform/reg_document.h"

#include <QStringDecoder>

namespace kav::platform {
namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");

// Reads a quoted .reg text starting at line[pos] == '"'. On success `pos` is
// just past the closing quote.
std::optional<QString> ReadQuoted(const QString& line, qsizetype& pos, QString* what)
{
    QString out;
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'"') {
            pos = i + 1;
            return out;
        }
        if (c == u'\\') {
            if (i + 1 >= line.size() || (line.at(i + 1) != u'\\' && line.at(i + 1) != u'"')) {
                *what = QStringLiteral("unknown escape sequence in a quoted text");
                return std::nullopt;
            }
            ++i;
            out += line.at(i);
        } else {
            out += c;
        }
    }
    *what = QStringLiteral("quoted text is not closed");
    return std::nullopt;
}

QString Quote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"') {
            out += u'\\';
        }
        out += c;
    }
    out += u'"';
    return out;
}

bool IsHexDigits(QStringView s)
{
    for (const QChar c : s) {
        if (!isxdigit(c.unicode()) || c.unicode() > 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString FoldRegName(const QString& name)
{
    return name.toCaseFolded();
}

const RegEntry* RegSection::FindValue(const QString& name) const
{
    const auto it = m_valueIndex.constFind(FoldRegName(name));
    return it == m_valueIndex.cend() ? nullptr : &m_entries[*it];
}

void RegSection::SetValue(const RegEntry& entry)
{
    const QString folded = FoldRegName(entry.name);
    const auto it = m_valueIndex.constFind(folded);
    if (it != m_valueIndex.cend()) {
        m_entries[*it] = entry;
    } else {
        m_valueIndex.insert(folded, m_entries.size());
        m_entries.push_back(entry);
    }
}

void RegSection::AddComment(const QString& line)
{
    m_entries.push_back({RegEntry::Kind::Comment, {}, line, 0});
}

bool RegSection::RemoveValue(const QString& name)
{
    const auto it = m_valueIndex.constFind(FoldRegName(name));
    if (it == m_valueIndex.cend()) {
        return false;
    }
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(*it));
    Reindex();
    return true;
}

void RegSection::Reindex()
{
    m_valueIndex.clear();
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].kind != RegEntry::Kind::Comment) {
            m_valueIndex.insert(FoldRegName(m_entries[i].name), i);
        }
    }
}

std::optional<RegDocument> RegDocument::Parse(const QByteArray& data, const QString& fileName, QString* error)
{
    RegDocument doc;
    QByteArrayView bytes(data);
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        bytes = bytes.sliced(3);
    }
    const QList<QByteArrayView> rawLines = [&] {
        QList<QByteArrayView> lines;
        qsizetype start = 0;
        while (start <= bytes.size()) {
            qsizetype end = bytes.indexOf('\n', start);
            if (end < 0) {
                end = bytes.size();
            }
            QByteArrayView l = bytes.sliced(start, end - start);
            if (l.endsWith('\r')) {
                l.chop(1);
            }
            lines.append(l);
            start = end + 1;
        }
        return lines;
    }();

    auto fail = [&](qsizetype lineIndex, const QString& what) -> std::optional<RegDocument> {
        if (error) {
            *error = QStringLiteral("%1, line %2: %3").arg(fileName).arg(lineIndex + 1).arg(what);
        }
        return std::nullopt;
    };

    bool seenHeader = false;
    RegSection* current = nullptr;
    for (qsizetype n = 0; n < rawLines.size(); ++n) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder.decode(rawLines[n]);
        if (decoder.hasError()) {
            return fail(n, QStringLiteral("not valid UTF-8"));
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        if (!seenHeader) {
            if (trimmed != kHeader) {
                return fail(n, QStringLiteral("expected \"%1\"").arg(kHeader));
            }
            seenHeader = true;
            continue;
        }
        if (trimmed.startsWith(u';')) {
            if (current) {
                current->AddComment(line);
            } else {
                doc.m_leadingComments.append(line);
            }
            continue;
        }
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']') || trimmed.size() < 3) {
                return fail(n, QStringLiteral("a key line must be [path]"));
            }
            const QString path = trimmed.mid(1, trimmed.size() - 2);
            if (path.startsWith(u'-')) {
                return fail(n, QStringLiteral("key deletions are not allowed in the stored file"));
            }
            if (path.split(u'\\').contains(QString())) {
                return fail(n, QStringLiteral("a key path has an empty part"));
            }
            current = &doc.EnsureSection(path);
            continue;
        }
        if (!current) {
            return fail(n, QStringLiteral("a value comes before any key"));
        }
        RegEntry entry;
        qsizetype pos = 0;
        if (trimmed.startsWith(u'@')) {
            pos = 1;
        } else if (trimmed.startsWith(u'"')) {
            QString what;
            const auto name = ReadQuoted(trimmed, pos, &what);
            if (!name) {
                return fail(n, what);
            }
            entry.name = *name;
        } else {
            return fail(n, QStringLiteral("expected a key, a value or a comment"));
        }
        if (pos >= trimmed.size() || trimmed.at(pos) != u'=') {
            return fail(n, QStringLiteral("expected '=' after the value name"));
        }
        const QString rhs = trimmed.mid(pos + 1);
        if (rhs.startsWith(u'"')) {
            qsizetype p = 0;
            QString what;
            const auto text = ReadQuoted(rhs, p, &what);
            if (!text) {
                return fail(n, what);
            }
            if (!rhs.mid(p).trimmed().isEmpty()) {
                return fail(n, QStringLiteral("text after the closing quote"));
            }
            entry.kind = RegEntry::Kind::String;
            entry.text = *text;
        } else if (rhs.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            const QString hex = rhs.mid(6).trimmed();
            if (hex.isEmpty() || hex.size() > 8 || !IsHexDigits(hex)) {
                return fail(n, QStringLiteral("a dword needs one to eight hexadecimal digits"));
            }
            entry.kind = RegEntry::Kind::Dword;
            entry.dword = hex.toUInt(nullptr, 16);
        } else if (rhs.startsWith(QLatin1String("hex"), Qt::CaseInsensitive) && rhs.contains(u':')) {
            // Kept verbatim, with its continuation lines.
            entry.kind = RegEntry::Kind::Raw;
            entry.text = rhs;
            const qsizetype first = n;
            while (entry.text.endsWith(u'\\')) {
                const QString more = ++n < rawLines.size() ? decoder.decode(rawLines[n]) : QString();
                if (decoder.hasError()) {
                    return fail(n, QStringLiteral("not valid UTF-8"));
                }
                if (more.trimmed().isEmpty()) {
                    return fail(first, QStringLiteral("a continued value has no continuation line"));
                }
                entry.text += u'\n' + more;
            }
        } else if (rhs.trimmed() == u"-") {
            return fail(n, QStringLiteral("value deletions are not allowed in the stored file"));
        } else {
            return fail(n, QStringLiteral("unknown value type"));
        }
        current->SetValue(entry);  // the last assignment of a name wins, as on import
    }
    if (!seenHeader && !bytes.trimmed().isEmpty()) {
        return fail(0, QStringLiteral("expected \"%1\"").arg(kHeader));
    }
    return doc;
}

namespace {

// Writes text line by line. A line that itself ends in a carriage return
// keeps it: the reader takes one "\r" before the line feed as part of the
// line ending. Raw values carry their continuation lines inside the text.
QString Lines(const QString& text)
{
    QString out;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        out += line;
        out += line.endsWith(u'\r') ? QStringLiteral("\r\n") : QStringLiteral("\n");
    }
    return out;
}

}  // namespace

QByteArray RegDocument::Serialize() const
{
    QString out = kHeader + u'\n';
    for (const QString& c : m_leadingComments) {
        out += Lines(c);
    }
    for (const RegSection& s : m_sections) {
        out += QStringLiteral("\n[") + s.Path() + QStringLiteral("]\n");
        for (const RegEntry& e : s.Entries()) {
            if (e.kind == RegEntry::Kind::Comment) {
                out += Lines(e.text);
                continue;
            }
            QString line = e.name.isEmpty() ? QStringLiteral("@") : Quote(e.name);
            line += u'=';
            switch (e.kind) {
                case RegEntry::Kind::String:
                    line += Quote(e.text);
                    break;
                case RegEntry::Kind::Dword:
                    line += QStringLiteral("dword:%1").arg(e.dword, 8, 16, QLatin1Char('0'));
                    break;
                default:
                    line += e.text;
                    break;
            }
            out += Lines(line);
        }
    }
    return out.toUtf8();
}

bool RegDocument::KeyExists(const QString& path) const
{
    return m_keys.contains(FoldRegName(path));
}

const RegSection* RegDocument::FindSection(const QString& path) const
{
    const auto it = m_sectionIndex.constFind(FoldRegName(path));
    return it == m_sectionIndex.cend() ? nullptr : &m_sections[*it];
}

RegSection& RegDocument::EnsureSection(const QString& path)
{
    const QString folded = FoldRegName(path);
    const auto it = m_sectionIndex.constFind(folded);
    if (it != m_sectionIndex.cend()) {
        return m_sections[*it];
    }
    m_sectionIndex.insert(folded, m_sections.size());
    m_sections.emplace_back(path);
    for (qsizetype cut = folded.size(); cut > 0; cut = folded.lastIndexOf(u'\\', cut - 1)) {
        m_keys.insert(folded.left(cut));
    }
    return m_sections.back();
}

bool RegDocument::RemoveKeyTree(const QString& path)
{
    if (!KeyExists(path)) {
        return false;
    }
    const QString folded = FoldRegName(path);
    const QString below = folded + u'\\';
    std::erase_if(m_sections, [&](const RegSection& s) {
        const QString p = FoldRegName(s.Path());
        return p == folded || p.startsWith(below);
    });
    Reindex();
    // The parent key stays, as it would in a real registry, even when it
    // only existed through the key just removed.
    const qsizetype cut = path.lastIndexOf(u'\\');
    if (cut > 0 && path.left(cut).contains(u'\\')) {
        const QString parent = path.left(cut);
        if (!KeyExists(parent)) {
            EnsureSection(parent);
        }
    }
    return true;
}

void RegDocument::Reindex()
{
    std::vector<RegSection> sections;
    sections.swap(m_sections);
    m_sectionIndex.clear();
    m_keys.clear();
    for (RegSection& s : sections) {
        EnsureSection(s.Path()) = std::move(s);
    }
}

}  // namespace kav::platform
