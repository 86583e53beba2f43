// The status check's search of the check folder: a folder of many status
// files and many pending users, each row looked up in an index of the folder
// listed once, against the same rows each listing the folder for itself.
// Usage: status_folder_bench [USERS [FILES]] (default 3,000 users, 5,000 files).

#include "platform/local_share_folder.h"
#include "remote/remote_status_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace kav;

QString Serial(int n)
{
    return QStringLiteral("%1").arg(n, 16, 16, QChar(u'0')).toUpper();
}

QString Prefix(int n)
{
    return StatusFilePrefix(QStringLiteral("user%1").arg(n), Serial(n), QStringLiteral("20300101"));
}

// Looks up rows 0 .. rows-1; how many had a file.
int LookUp(platform::ShareFolder& folder, const StatusFolderIndex* index, int rows)
{
    int found = 0;
    for (int n = 0; n < rows; ++n) {
        StatusFileResult result;
        QString error;
        const QString user = QStringLiteral("user%1").arg(n);
        const int rc = index ? ReadStatusFile(folder, *index, user, Prefix(n), false, result, error)
                             : ReadStatusFile(folder, user, Prefix(n), false, result, error);
        if (rc != 0) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            std::exit(1);
        }
        found += result.outcome == kStatusFound ? 1 : 0;
    }
    return found;
}

}  // namespace

int main(int argc, char** argv)
{
    const int users = argc > 1 ? std::atoi(argv[1]) : 3000;
    const int files = argc > 2 ? std::atoi(argv[2]) : 5000;
    QTemporaryDir dir;
    const QByteArray content(kStatusFileSize, 'x');
    for (int n = 0; n < files; ++n) {
        QFile file(QDir(dir.path()).filePath(Prefix(n) + QStringLiteral("(20300101-20300107).log")));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            std::fprintf(stderr, "cannot write the folder\n");
            return 1;
        }
    }
    platform::LocalShareFolder folder(dir.path());
    if (folder.Connect({}, {}) != 0) {
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    StatusFolderIndex index;
    QString error;
    if (index.Load(folder, error) != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const int found = LookUp(folder, &index, users);
    const double once = double(timer.nsecsElapsed()) / 1e6;

    // Listing per row: a sample of the rows, scaled to all of them.
    const int sample = std::max(1, std::min(users, 100));
    timer.restart();
    (void)LookUp(folder, nullptr, sample);
    const double perRow = double(timer.nsecsElapsed()) / 1e6 * users / sample;

    std::printf("%d pending users, %d status files (%d found)\n", users, files, found);
    std::printf("folder listed once:    %10.1f ms\n", once);
    std::printf("folder listed per row: %10.1f ms (%d rows measured)\n", perRow, sample);
    std::printf("ratio: %.1fx\n", perRow / std::max(once, 0.001));
    return 0;
}
