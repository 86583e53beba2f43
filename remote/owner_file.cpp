/*
 * Writes files for the owner only through the platform layer, and supplies the file name test and
 * the messages that go with a refused name or a failed write.
 */
#include "remote/owner_file.h"

#include "platform/whole_file.h"

#include <QDir>
#include <algorithm>

namespace kav {

bool WriteOwnerOnlyFile(const QString& path, const QByteArray& content)
{
    return platform::WriteWholeFile(path, content, platform::FileAccess::OwnerOnly);
}

bool IsFileNamePart(const QString& text)
{
    // Control characters below 0x20 are refused along with the listed ones. An empty text passes.
    const auto refused = [](QChar c) { return c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c); };
    return text != u"." && text != u".." && std::none_of(text.begin(), text.end(), refused);
}

QString FileNameCharsText(const QString& userName)
{
    return QStringLiteral("ユーザー名 %1 はファイル名に使用できない文字を含むため、ファイルを作成できません。").arg(userName);
}

QString FileWriteFailedText(const QString& path)
{
    return QStringLiteral("ファイル %1 を作成できません。").arg(QDir::toNativeSeparators(path));
}

}  // namespace kav
