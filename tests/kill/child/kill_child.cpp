// The work that the kill tests interrupt, run in a child process:
//   kill_child convert INPUT.csv NEW.kvdb ADMIN PASSWORD   a datashift conversion
//   kill_child registry FILE.reg                           registry writes without end
// It prints "ready" once the work is about to start.

#include "card/qdv/startup_login.h"
#include "core/binding/kav_lib.h"
#include "core/ui/kav_ui.h"
#include "datashift/conversion_exec.h"
#include "platform/registry.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int Convert(const QStringList& args)
{
    using namespace kav;
    if (args.size() != 4 || !LoadKavDll("KAVQDV32.DLL") ||
        !RunStartupLogin(args[2], args[3]).ok) {
        return 3;
    }
    datashift::ConversionProgress progress;
    std::puts("ready");
    std::fflush(stdout);
    const auto outcome =
        datashift::ExecuteConversion(datashift::InputPaths{args[0], true, args[1], QString()}, {}, progress);
    return outcome.completed ? 0 : 1;
}

int WriteRegistry(const QStringList& args)
{
    using namespace kav::platform;
    if (args.size() != 1) {
        return 3;
    }
    const Registry registry(args[0]);
    std::puts("ready");
    std::fflush(stdout);
    for (quint32 n = 0;; ++n) {
        RegistryKey key;
        if (!registry.CreateKey(QStringLiteral("SOFTWARE\\Kill\\K%1").arg(n % 7), 0, &key) ||
            !key.WriteString(QStringLiteral("V%1").arg(n % 13), QString(int(n % 50), u'x')) ||
            !key.WriteDword(QStringLiteral("N"), n)) {
            return 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kav::ScopedRecordingUi ui;  // no one answers: the work must not ask
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        return 2;
    }
    const QString mode = args.takeFirst();
    if (mode == QLatin1String("convert")) {
        return Convert(args);
    }
    if (mode == QLatin1String("registry")) {
        return WriteRegistry(args);
    }
    return 2;
}
