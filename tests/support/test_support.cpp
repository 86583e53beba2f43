#include "tests/support/test_support.h"

#include "core/db/kav_db_file.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <cstring>

namespace kav::test {

bool CreateAndOpenDatabase(TKavVersionRow& version, QString& message, const char* logonFormat)
{
    TKavResult result;
    version = TKavVersionRow{};
    version.major = 1;
    version.release = 1;
    std::strncpy(version.version_data.logonFormat, logonFormat, sizeof version.version_data.logonFormat - 1);
    return CreateNewDB(result, version, message) == 0 && OpenDB(result, version, message) == 0;
}

ScopedEnv::ScopedEnv(const char* name, const QString& value) : m_name(name)
{
    if (const char* old = std::getenv(name)) {
        m_old = old;
    }
    setenv(name, value.toLocal8Bit().constData(), 1);
}

ScopedEnv::~ScopedEnv()
{
    if (m_old) {
        setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
        unsetenv(m_name.c_str());
    }
}

TempWorld::TempWorld()
    : m_devices("KAV_DEVICE_DIR", m_dir.filePath("devices")),
      m_registry("KAV_REGISTRY", m_dir.filePath("registry.reg"))
{
    QDir().mkpath(DeviceDir());
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

bool WriteAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

}  // namespace kav::test
