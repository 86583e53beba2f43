#include "tests/support/plain_file_limit.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>

namespace kav::test {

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
    m_limit.reset();
    m_limit.emplace(rlim_t(bytes));
    if (!m_limit->Set()) {
        std::abort();
    }
}

void PlainFileLimit::Lift()
{
    m_limit.reset();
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
