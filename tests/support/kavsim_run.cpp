#include "tests/support/kavsim_run.h"

#include "platform/host_info.h"

#include <QDir>
#include <QProcess>

namespace kav::test {

KavsimRun RunKavsim(const QStringList& arguments)
{
    QProcess process;
    process.start(QDir(platform::ProgramFolder()).filePath("kavsim"), arguments);
    KavsimRun run;
    if (process.waitForFinished(60000)) {
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    run.out = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace kav::test
