#include "platform/host_info.h"

#include <QFileInfo>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace kav::platform {

QString CurrentUserName()
{
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result) {
        return QString::fromLocal8Bit(result->pw_name);
    }
    return {};
}

QString ComputerName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return QString::fromLocal8Bit(name);
}

QString ProgramPath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString ProgramFolder()
{
    return QFileInfo(ProgramPath()).absolutePath();
}

}  // namespace kav::platform
