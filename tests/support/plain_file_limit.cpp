#include "tests/support/plain_file_limit.h"

#include <QFile>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace kav::test {

namespace {

rlimit g_former{};
void (*g_formerHandler)(int) = SIG_DFL;

}  // namespace

PlainFileLimit::PlainFileLimit()
{
    m_storage.ExemptFromFileSizeLimit();
}

PlainFileLimit::~PlainFileLimit()
{
    Lift();
}

void PlainFileLimit::Limit(qint64 bytes)
{
    if (!m_limited) {
        if (getrlimit(RLIMIT_FSIZE, &g_former) != 0) {
            std::abort();
        }
        g_formerHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    rlimit limit = g_former;
    limit.rlim_cur = rlim_t(bytes);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::abort();
    }
    m_limited = true;
}

void PlainFileLimit::Lift()
{
    if (!m_limited) {
        return;
    }
    setrlimit(RLIMIT_FSIZE, &g_former);
    std::signal(SIGXFSZ, g_formerHandler);
    m_limited = false;
}

std::vector<qint64> PlainFileLimit::CutPoints(qint64 size)
{
    std::vector<qint64> points{0};
    if (size > 2) {
        points.push_back(size / 2);
    }
    if (size > 1) {
        points.push_back(size - 1);
    }
    return points;
}

void PlainFileLimit::ForEachCut(qint64 size, const std::function<void()>& prepare, const std::function<void()>& run,
                                const std::function<void()>& check, const std::function<qint64()>& end)
{
    for (const qint64 n : CutPoints(size)) {
        SCOPED_TRACE(testing::Message() << "plain files end at byte " << n << " of " << size << " written");
        prepare();
        Limit((end ? end() : 0) + n);
        run();
        Lift();
        check();
    }
}

testing::AssertionResult WholeOrAbsent(const QString& path, const std::vector<QByteArray>& contents,
                                       bool absentAllowed)
{
    QFile file(path);
    if (!file.exists()) {
        return absentAllowed ? testing::AssertionSuccess()
                             : testing::AssertionFailure() << path.toStdString() << " is gone";
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return testing::AssertionFailure() << path.toStdString() << " cannot be read";
    }
    const QByteArray bytes = file.readAll();
    for (const QByteArray& content : contents) {
        if (bytes == content) {
            return testing::AssertionSuccess();
        }
    }
    return testing::AssertionFailure() << path.toStdString() << " holds " << bytes.size()
                                       << " bytes, none of the whole contents";
}

}  // namespace kav::test
