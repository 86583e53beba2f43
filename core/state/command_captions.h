#pragma once
// Names of the card commands that the result dialog's caption and the
// history log share.

#include <QString>

namespace kav {

// The name of commands 303 to 310, with the remote prefix where one applies;
// empty for any other code.
QString CardCommandName(int commandCode, bool remote);

}  // namespace kav
