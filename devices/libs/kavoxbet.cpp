// KAVOXBET.DLL of the simulated card system: present for the binding, never called.
// Each procedure only answers that it is not supported.
#include "devices/kav_card_api.h"
#include "devices/sim/sim_call.h"

extern "C" {

int32_t KavOxbetSocketEnd(void)
{
    return kavsim::NotSupported("KavOxbetSocketEnd");
}

int32_t KavOxbetSocketStart(void)
{
    return kavsim::NotSupported("KavOxbetSocketStart");
}

int32_t KavOxbetTermEntry(void)
{
    return kavsim::NotSupported("KavOxbetTermEntry");
}

int32_t KavOxbetTermDelete(void)
{
    return kavsim::NotSupported("KavOxbetTermDelete");
}

int32_t KavOxbetAdminCheck(void)
{
    return kavsim::NotSupported("KavOxbetAdminCheck");
}

int32_t KavOxbetAdminEntry(void)
{
    return kavsim::NotSupported("KavOxbetAdminEntry");
}

int32_t KavOxbetAdminUpdate(void)
{
    return kavsim::NotSupported("KavOxbetAdminUpdate");
}

int32_t KavOxbetAdminDelete(void)
{
    return kavsim::NotSupported("KavOxbetAdminDelete");
}

int32_t KavOxbetAdminGetInfo(void)
{
    return kavsim::NotSupported("KavOxbetAdminGetInfo");
}

int32_t KavOxbetAuthGetChallenge(void)
{
    return kavsim::NotSupported("KavOxbetAuthGetChallenge");
}

int32_t KavOxbetAuthCheck(void)
{
    return kavsim::NotSupported("KavOxbetAuthCheck");
}

}  // extern "C"
