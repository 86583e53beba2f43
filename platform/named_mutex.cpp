#include "platform/named_mutex.h"

#include <QFileInfo>

#include "platform/lock_file.h"

namespace kav::platform {

QString RuntimeDir()
{
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!dir.isEmpty() && QFileInfo(dir).isDir()) {
        return dir;
    }
    return QStringLiteral("/tmp");
}

QString NamedMutex::LockPath(const QString& name)
{
    return RuntimeDir() + u'/' + name + QStringLiteral(".lock");
}

NamedMutex::NamedMutex(const QString& name)
{
    // The name becomes a file name: nothing that could lead elsewhere.
    if (name.isEmpty() || name.contains(u'/') || name.contains(QChar(0)) || name == u"." || name == u"..") {
        m_error = QStringLiteral("invalid mutex name \"%1\"").arg(name);
        return;
    }
    m_lock = std::make_unique<LockFile>(LockPath(name), LockFile::Mode::TryOnce);
    switch (m_lock->GetState()) {
        case LockFile::State::Locked:
            m_state = MutexState::Created;
            return;
        case LockFile::State::Busy:
            m_state = MutexState::AlreadyExists;
            break;
        case LockFile::State::Failed:
            m_state = MutexState::Failed;
            m_error = m_lock->ErrorText();
            break;
    }
    m_lock.reset();
}

NamedMutex::~NamedMutex() = default;

MutexState ProbeNamedMutex(const QString& name)
{
    return NamedMutex(name).State();
}

}  // namespace kav::platform
