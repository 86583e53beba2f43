// Encoding detection over the first bytes of any input file.

#include "core/text/text_encoding.h"

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const int raw = kav::DetectBufferEncoding(data, size);
    const int view = kav::DetectBufferEncoding(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (raw != view) {
        __builtin_trap();
    }
    return 0;
}
