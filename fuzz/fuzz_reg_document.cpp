// The registry file parser: whatever parses must write back to a document
// that parses again to the same bytes.

#include "platform/reg_document.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const auto document = kav::platform::RegDocument::Parse(bytes, QStringLiteral("fuzz.reg"), &error);
    if (!document) {
        return 0;
    }
    const QByteArray written = document->Serialize();
    const auto again = kav::platform::RegDocument::Parse(written, QStringLiteral("fuzz.reg"), &error);
    if (!again || again->Serialize() != written) {
        __builtin_trap();
    }
    return 0;
}
