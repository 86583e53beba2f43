#pragma once
// The execute step of the main window after its checks passed: the target
// prepared (a new database with its folders, or the existing one opened) and
// the conversion run.

#include "datashift/conversion_run.h"
#include "datashift/converter_db.h"
#include "datashift/input_checks.h"

namespace kav::datashift {

struct ExecOutcome {
    bool completed = false;  // the run stored lines and committed them
    QString error;           // a message still to show with the error icon
};

[[nodiscard]] ExecOutcome ExecuteConversion(const InputPaths& paths, const NewDbOptions& options,
                                            ConversionProgress& progress);

}  // namespace kav::datashift
