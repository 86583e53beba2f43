#pragma once
// Names compared as the card system compares them: the ASCII letters without
// regard to case, every other character (the full-width letters and the
// double-byte characters included) exactly.

#include <QSet>
#include <QString>
#include <QStringView>

namespace kav {

// The text with A-Z folded to a-z and nothing else changed.
[[nodiscard]] QString FoldLatinCase(QStringView text);

// Whether two texts are equal but for the case of ASCII letters.
[[nodiscard]] bool EqualsFoldingLatinCase(QStringView a, QStringView b);

// A set of names (user names, serial numbers) compared folding ASCII case,
// so that a bulk run finds a duplicate by hash instead of scanning a list.
class LatinNameSet {
public:
    void Add(QStringView name) { m_names.insert(FoldLatinCase(name)); }
    [[nodiscard]] bool Contains(QStringView name) const { return m_names.contains(FoldLatinCase(name)); }
    [[nodiscard]] qsizetype Size() const { return m_names.size(); }
    void Remove(QStringView name) { m_names.remove(FoldLatinCase(name)); }
    void Reserve(qsizetype count) { m_names.reserve(count); }
    void Clear() { m_names.clear(); }

private:
    QSet<QString> m_names;
};

}  // namespace kav
