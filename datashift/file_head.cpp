#include "datashift/file_head.h"

#include "platform/regular_file.h"

#include <QFile>

namespace kav::datashift {

FileHead ReadFileHead(const QString& path, qint64 maxBytes, QByteArray& head)
{
    head.clear();
    QFile file;
    switch (platform::OpenRegularFile(path, file)) {
        case platform::RegularFile::Missing:
            return FileHead::Missing;
        case platform::RegularFile::Refused:
            return FileHead::Failed;
        case platform::RegularFile::Opened:
            break;
    }
    head = file.read(maxBytes);
    if (file.error() != QFileDevice::NoError) {
        head.clear();
        return FileHead::Failed;
    }
    return FileHead::Read;
}

}  // namespace kav::datashift
