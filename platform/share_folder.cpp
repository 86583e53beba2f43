#include "platform/share_folder.h"

#include "platform/local_share_folder.h"

namespace kav::platform {
namespace {

ShareFolderMaker& NetworkMaker()
{
    static ShareFolderMaker maker;
    return maker;
}

bool IsDelimiter(QChar c)
{
    return c == u'\\' || c == u'/';
}

}  // namespace

QString WithoutTrailingDelimiter(const QString& path)
{
    qsizetype end = path.size();
    while (end > 1 && IsDelimiter(path[end - 1])) {
        --end;
    }
    return path.left(end);
}

bool IsNetworkSharePath(const QString& path)
{
    return path.startsWith(QStringLiteral("\\\\")) || path.startsWith(QStringLiteral("smb://"), Qt::CaseInsensitive);
}

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QStringLiteral(".") && name != QStringLiteral("..") &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

std::unique_ptr<ShareFolder> MakeShareFolder(const QString& path)
{
    const QString folder = WithoutTrailingDelimiter(path);
    if (IsNetworkSharePath(folder)) {
        if (NetworkMaker()) {
            return NetworkMaker()(folder);
        }
        return std::make_unique<UnreachableShareFolder>(folder, share_status::kNoNetOrBadPath);
    }
    return std::make_unique<LocalShareFolder>(folder);
}

void SetNetworkShareMaker(ShareFolderMaker maker)
{
    NetworkMaker() = std::move(maker);
}

}  // namespace kav::platform
