// Minimal procedures of the simulated KAVOXBET.DLL: present and harmless.
#include "devices/kav_card_api.h"

#include <cstring>

namespace {

[[maybe_unused]] void Fail(char* status)
{
    if (status) {
        std::memcpy(status, "9920", 5);
    }
}

}  // namespace

extern "C" {

int32_t KavOxbetSocketEnd(void)
{
    return 0x9920;
}

int32_t KavOxbetSocketStart(void)
{
    return 0x9920;
}

int32_t KavOxbetTermEntry(void)
{
    return 0x9920;
}

int32_t KavOxbetTermDelete(void)
{
    return 0x9920;
}

int32_t KavOxbetAdminCheck(void)
{
    return 0x9920;
}

int32_t KavOxbetAdminEntry(void)
{
    return 0x9920;
}

int32_t KavOxbetAdminUpdate(void)
{
    return 0x9920;
}

int32_t KavOxbetAdminDelete(void)
{
    return 0x9920;
}

int32_t KavOxbetAdminGetInfo(void)
{
    return 0x9920;
}

int32_t KavOxbetAuthGetChallenge(void)
{
    return 0x9920;
}

int32_t KavOxbetAuthCheck(void)
{
    return 0x9920;
}

}  // extern "C"
