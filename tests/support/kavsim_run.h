#pragma once
// kavsim, beside the test program, run as the user's PC in its own process.

#include <QString>
#include <QStringList>

namespace kav::test {

struct KavsimRun {
    int exitCode = -1;
    QString out, err;
};

// Runs kavsim with the arguments and waits for it.
KavsimRun RunKavsim(const QStringList& arguments);

}  // namespace kav::test
