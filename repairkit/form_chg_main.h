#pragma once
// The fix tool's run: replaces the installed tokendesk and datashift by the
// newer copies shipped beside the tool, keeps a dated backup of each replaced
// file and records the product version in the registry. It shows no window;
// the outcome is one message box.

#include <QDate>
#include <QString>

namespace kav::repairkit {

class FileOps;

inline const QString kFixToolTitle = QStringLiteral("Keydesk Fix Tool");

// Outcome of a run: the message to show (empty: none) and whether it is an error.
struct FixResult {
    QString message;
    bool isError = false;
};

// Where the run looks and what it uses; the defaults are the real ones.
struct FixSetup {
    QString toolFolder;    // folder of the tool's own program
    QString registryFile;  // registry stand-in
    QDate today;           // date of the backup suffix
    FileOps* files = nullptr;

    static FixSetup Defaults();
};

// Never under WOW64 on this platform; kept for the registry access rights.
bool DetectWow64();

// The whole fix. Both programs' mutexes are held until it returns, so neither
// can start while its file is replaced.
[[nodiscard]] FixResult ExecFixProcess(const FixSetup& setup);

// Shows the outcome (if any) through the UI service: error or information
// icon, OK only, titled kFixToolTitle.
void ShowFixResult(const FixResult& result);

// Run and report; the program's exit code (always 0).
int RepairkitMain(const FixSetup& setup);

}  // namespace kav::repairkit
