/*
 * Finds the card of the open session for a procedure and guards its areas by password. OnCard
 * stops before the body when there is no usable card; CheckArea updates the session's record of
 * passes, and ChangeArea goes through it before storing a new password.
 */
#include "devices/sim/sim_area.h"

namespace kavsim {

uint32_t OnCard(const char* procedure, const std::string& args, const CardBody& body)
{
    return Call(procedure, args, [&](Context& ctx) -> uint32_t {
        Card* card = nullptr;
        if (const uint32_t s = ctx.SessionCard(card)) {
            return s;
        }
        return body(ctx, *card);
    });
}

Bytes PasswordArg(const char* text)
{
    return TextBytes(text, kPasswordMax + 1);
}

bool NewPassword(const char* text, Bytes& out)
{
    out = PasswordArg(text);
    return text && !out.empty() && out.size() <= kPasswordMax;
}

bool ValidKind(int32_t kind)
{
    return kind == kIssuer || kind == kOwner;
}

uint32_t CheckArea(Context& ctx, Card& card, AreaAuth& auth, AreaAccess& access, int area, int kind,
                   const char* password)
{
    if (!password || !ValidKind(kind)) {
        return kCardBadInput;
    }
    const uint32_t s = CheckPassword(card, auth, kind, PasswordArg(password));
    // Marked on failure too, so that anything CheckPassword altered in the card or area is saved
    // either way.
    ctx.CardChanged();
    if (s == kCardOk) {
        access.Passed(area, kind);
    } else {
        access.Clear();
    }
    return s;
}

uint32_t ChangeArea(Context& ctx, Card& card, AreaAuth& auth, AreaAccess& access, int area, int kind,
                    const char* currentIssuer, const char* newPassword)
{
    Bytes password;
    if (!ValidKind(kind) || !NewPassword(newPassword, password)) {
        return kCardBadInput;
    }
    if (const uint32_t s = CheckArea(ctx, card, auth, access, area, kIssuer, currentIssuer)) {
        return s;
    }
    // Needs no mark of its own: CheckArea has already marked the card as changed.
    SetPassword(card, auth, kind, password);
    return kCardOk;
}

}  // namespace kavsim
