#pragma once
// What the card libraries share: a call on the card of the open session, and
// the password check and change of one area with the session's record of
// which checks have passed.

#include "devices/sim/sim_call.h"

namespace kavsim {

using CardBody = std::function<uint32_t(Context&, Card&)>;
// A procedure on the card of the open session.
uint32_t OnCard(const char* procedure, const std::string& args, const CardBody& body);

// A password argument: at most one byte more than a password may have, so
// that a longer one never matches.
Bytes PasswordArg(const char* text);
// A new password: 1 to 16 bytes of text.
[[nodiscard]] bool NewPassword(const char* text, Bytes& out);
bool ValidKind(int32_t kind);

// Checks a password of an area and records the pass (or forgets every pass
// on a failure).
uint32_t CheckArea(Context& ctx, Card& card, AreaAuth& auth, AreaAccess& access, int area, int kind,
                   const char* password);
// Changes a password of an area after checking the current issuer password
// given with the call.
uint32_t ChangeArea(Context& ctx, Card& card, AreaAuth& auth, AreaAccess& access, int area, int kind,
                    const char* currentIssuer, const char* newPassword);

}  // namespace kavsim
