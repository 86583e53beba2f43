// KAVICYRT.DLL of the simulated card system: the user area.
#include "devices/kav_card_api.h"
#include "devices/sim/sim_area.h"

#include <cstring>

using namespace kavsim;

namespace {
// There is one user area with one pair of access rights; the block numbers of the data procedures
// choose a part inside it and play no role in the access.
constexpr int kUserArea = 0;

// Shared by the password procedures and the data procedures, which is how a check made in one call
// counts in the next.
AreaAccess& Access()
{
    return TheSession().user;
}
}  // namespace

extern "C" {

int32_t KavIcYrtCheckPassword(int32_t kind, const char* password)
{
    return static_cast<int32_t>(
        OnCard("KavIcYrtCheckPassword", "kind=" + std::to_string(kind), [&](Context& ctx, Card& card) {
            return CheckArea(ctx, card, card.user.auth, Access(), kUserArea, kind, password);
        }));
}

int32_t KavIcYrtChangePassword(int32_t kind, const char* currentIssuerPassword, const char* newPassword)
{
    return static_cast<int32_t>(
        OnCard("KavIcYrtChangePassword", "kind=" + std::to_string(kind), [&](Context& ctx, Card& card) {
            return ChangeArea(ctx, card, card.user.auth, Access(), kUserArea, kind, currentIssuerPassword, newPassword);
        }));
}

// Replaces one of the three blocks, 0 to 2, as a whole; it needs write access from a password
// check in this session.
int32_t KavIcYrtSetUserData(int32_t block, const uint8_t* data)
{
    return static_cast<int32_t>(
        OnCard("KavIcYrtSetUserData", "block=" + std::to_string(block), [&](Context& ctx, Card& card) -> uint32_t {
            // The range is tested first because block is used as an index below; -1 or 3 would
            // fall outside the blocks.
            if (block < 0 || block > 2) {
                return kCardNoArea;
            }
            if (!data) {
                return kCardBadInput;
            }
            if (!Access().CanWrite(kUserArea)) {
                return kCardNoAccess;
            }
            // Fixed takes exactly KAV_UAREA_BLOCK_SIZE bytes, the length that KavIcYrtGetUserData
            // copies out again.
            card.user.blocks[block] = Fixed(data, KAV_UAREA_BLOCK_SIZE);
            ctx.CardChanged();
            return kCardOk;
        }));
}

int32_t KavIcYrtGetUserData(int32_t block, uint8_t* data)
{
    return static_cast<int32_t>(
        OnCard("KavIcYrtGetUserData", "block=" + std::to_string(block), [&](Context&, Card& card) -> uint32_t {
            if (block < 0 || block > 2) {
                return kCardNoArea;
            }
            if (!data) {
                return kCardBadInput;
            }
            // Read access is enough here, where KavIcYrtSetUserData asks for write access.
            if (!Access().CanRead(kUserArea)) {
                return kCardNoAccess;
            }
            std::memcpy(data, card.user.blocks[block].data(), KAV_UAREA_BLOCK_SIZE);
            return kCardOk;
        }));
}

}  // extern "C"
