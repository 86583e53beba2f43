#include "remote/owner_file.h"

#include <QDir>
#include <QSaveFile>

namespace kav {

bool WriteOwnerOnlyFile(const QString& path, const QByteArray& content)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Set on the temporary file before any byte is in it; the rename keeps it.
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(content) != content.size()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

QString FileWriteFailedText(const QString& path)
{
    return QStringLiteral("ファイル %1 を作成できません。").arg(QDir::toNativeSeparators(path));
}

}  // namespace kav
