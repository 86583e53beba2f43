// A shared-key name file as the administrator hands it around: its name,
// which gives the area name that keys the deciphering, and its content. The
// first line of the input is the file's name, the rest its bytes.

#include "card/areas/kav_key_name_file.h"
#include "core/text/code_page.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

QTemporaryDir* gFolder = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gFolder = new QTemporaryDir();
    return gFolder->isValid() ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kav;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QString name = QString::fromUtf8(input.left(newline < 0 ? input.size() : newline));
    const QByteArray content = newline < 0 ? QByteArray() : input.mid(newline + 1);

    // The area name of a file's name: what lies between "KAV_" and the
    // extension; only a usable one fits the record's 16-byte slot.
    const QString area = AreaNameOfKeyNameFile(QStringLiteral("/folder/") + name);
    if (area.size() > qMax<qsizetype>(0, name.size() - 8)) {
        __builtin_trap();
    }
    if (IsUsableAreaName(area)) {
        const std::optional<QByteArray> bytes = EncodeCodePage(area, kCodePageAnsi);
        if (!bytes || bytes->isEmpty() || bytes->size() > kKeyNameSlot) {
            __builtin_trap();
        }
    }
    (void)CheckKeyNameAreaName(area);

    const QString path = QDir(gFolder->path()).filePath(QStringLiteral("KAV_fuzz.kvk"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        __builtin_trap();
    }
    file.close();
    TKavKeyNameRec record;
    QString message;
    const bool read = ReadKeyNameFile(path, record, message);
    // A short file is refused with a message; a whole one gives its block and
    // value as they are, whatever follows them.
    if (read != (content.size() >= kKeyNameFileSize) || read == !message.isEmpty()) {
        __builtin_trap();
    }
    if (read && (std::memcmp(record.block, content.constData(), kKeyNameBlock) != 0 ||
                 record.value != qFromLittleEndian<uint32_t>(content.constData() + kKeyNameBlock))) {
        __builtin_trap();
    }
    return 0;
}
