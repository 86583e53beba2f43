// The property dialog shown in mode 300 with 100,000 area names in the
// catalogue: the time until the dialog is shown and laid out and the memory it
// takes, beside the same four name combos filled one name at a time (the
// floor it must stay well under). Each case runs in a process of its own.
//
//   property_bench [names]      (default: 100000)

#include "app/ui/property/property_form.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_user_records.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPixmap>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

using namespace kav;

namespace {

// ru_maxrss is a high-water mark that never falls, so the difference of two readings shows only
// growth beyond the earlier peak, not the memory in use at that moment.
long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Replaces the catalogue in memory, with ids from 1 and names such as AREA0000001; no database is
// involved.
void FillCatalogue(int names)
{
    gAreaNameList.Clear();
    for (int n = 1; n <= names; ++n) {
        TKavAreaNameRow row;
        row.areaname_auto = n;
        std::snprintf(row.areaname, sizeof row.areaname, "AREA%07d", n);
        gAreaNameList.Add(row);
    }
}

int ShowDialog(int names)
{
    FillCatalogue(names);
    ClearCurrentUserRecords();
    CommandCode = 300;
    gUserIssueStatus = issue_state::kFirst;
    // Read after the catalogue is filled, so the rows themselves are not charged to the dialog.
    const long before = PeakMemoryKiB();
    QElapsedTimer timer;
    timer.start();
    TFormProperty form;
    form.show();
    QApplication::processEvents();
    // Rendering into a pixmap puts the painting inside the measured time, not just the
    // construction and the layout.
    const QPixmap painted = form.grab();
    const double shown = timer.nsecsElapsed() / 1e9;
    auto* combo = form.findChild<QComboBox*>(QStringLiteral("Comb_StdArea4"));
    // The combo must hold one entry more than there are names: 100000 names give 100001 entries.
    if (painted.isNull() || combo == nullptr || combo->count() != names + 1) {
        std::fprintf(stderr, "dialog failed\n");
        return 1;
    }
    std::printf("property dialog, mode 300, %d names: shown after %6.3f s, memory +%ld KiB (peak %ld KiB)\n", names,
                shown, PeakMemoryKiB() - before, PeakMemoryKiB());
    std::fflush(stdout);
    return 0;
}

int FourCombosOneByOne(int names)
{
    FillCatalogue(names);
    const long before = PeakMemoryKiB();
    QElapsedTimer timer;
    timer.start();
    QWidget window;
    for (int c = 0; c < 4; ++c) {
        auto* combo = new QComboBox(&window);
        combo->addItem(QStringLiteral("未選択"));
        for (int i = 0; i < gAreaNameList.Count(); ++i) {
            combo->addItem(QString::fromLatin1(gAreaNameList.Row(i).areaname));
        }
    }
    window.show();
    QApplication::processEvents();
    const double shown = timer.nsecsElapsed() / 1e9;
    std::printf("floor: four combos filled one name at a time: %6.3f s, memory +%ld KiB\n", shown,
                PeakMemoryKiB() - before);
    std::fflush(stdout);
    return 0;
}

// A child that cannot be started or waited for, or that dies from a signal, counts as failure 1.
int InChild(int (*run)(int), int names)
{
    const pid_t child = fork();
    if (child == 0) {
        // _Exit does not flush stdio buffers, which is why both cases flush stdout before they
        // return.
        std::_Exit(run(names));
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int names = argc > 1 ? std::atoi(argv[1]) : kMaxAreaNames;
    // The second case is skipped when the first fails.
    return InChild(ShowDialog, names) != 0 || InChild(FourCombosOneByOne, names) != 0 ? 1 : 0;
}
