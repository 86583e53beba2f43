#pragma once
// kavsim as the user's PC: "remote apply FILE.dat" applies a remote update
// file to the card in the reader and leaves the status file.

#include <string>
#include <vector>

namespace kavsim {

int RemoteCommand(const std::vector<std::string>& args);

}  // namespace kavsim
