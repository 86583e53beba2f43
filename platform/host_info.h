#pragma once
// Facts about the host the programs run on: who runs them, on which machine,
// from which folder.

#include <QString>

namespace kav::platform {

// Login name of the user running the process (empty when unknown).
QString CurrentUserName();
// Name of this computer (empty when unknown).
QString ComputerName();
// Absolute path of the running program file, from /proc/self/exe.
QString ProgramPath();
// Folder of the running program file, without a trailing slash.
QString ProgramFolder();

}  // namespace kav::platform
