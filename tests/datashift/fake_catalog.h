#pragma once
// The converter's tests: area names in memory in place of the database's.

#include "datashift/db_info_line.h"

#include <QHash>

namespace kav::datashift {

// Area names in memory; a subcode used by another name is refused as the
// database refuses it.
class FakeCatalog : public AreaNameCatalog {
public:
    std::optional<AreaNameEntry> Find(QStringView name) const override
    {
        const auto it = m_names.find(FoldAsciiCase(name));
        if (it == m_names.end())
            return std::nullopt;
        return *it;
    }
    int Count() const override { return int(m_names.size()) + m_padding; }
    bool Add(const QString& name, const QString& subcode, QString& message) override
    {
        ++adds;
        for (const auto& entry : m_names)
            if (!subcode.isEmpty() && entry.subcode == subcode) {
                message = QStringLiteral("サブコード「%1」は他のエリアで既に使用されています。").arg(subcode);
                return false;
            }
        m_names.insert(FoldAsciiCase(name), AreaNameEntry{int(m_names.size()) + 1, subcode});
        return true;
    }
    void Pretend(int count) { m_padding = count; }
    int adds = 0;

private:
    QHash<QString, AreaNameEntry> m_names;
    int m_padding = 0;
};

}  // namespace kav::datashift
