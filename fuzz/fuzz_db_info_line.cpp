// One line of the converter's DB info file through every item check.

#include "core/text/code_page.h"
#include "datashift/db_info_line.h"

#include <QHash>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

using namespace kav::datashift;

// Area names in memory, as the run's catalogue holds them.
class MemoryCatalog : public AreaNameCatalog {
public:
    std::optional<AreaNameEntry> Find(QStringView name) const override
    {
        const auto it = m_names.find(FoldAsciiCase(name));
        return it == m_names.end() ? std::nullopt : std::optional<AreaNameEntry>(*it);
    }
    int Count() const override { return int(m_names.size()); }
    bool Add(const QString& name, const QString& subcode, QString&) override
    {
        m_names.insert(FoldAsciiCase(name), AreaNameEntry{int(m_names.size()) + 1, subcode});
        return true;
    }

private:
    QHash<QString, AreaNameEntry> m_names;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString line = kav::DecodeCodePage(bytes, kav::kCodePageAnsi).value_or(QString::fromLatin1(bytes));
    NameSet userNames;
    userNames.Add(QStringLiteral("taken"));
    NameSet serials;
    serials.Add(QStringLiteral("0123456789ABCDEF"));
    MemoryCatalog catalog;
    for (const bool format50 : {false, true}) {
        DbInfoContext context{userNames, serials, catalog, format50};
        DbInfoUser user;
        QString message;
        // A refused line always says why.
        if (!ParseDbInfoLine(line, context, user, message) && message.isEmpty()) {
            __builtin_trap();
        }
    }
    return 0;
}
