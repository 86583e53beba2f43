// KAVPUM32.DLL of the simulated card system: present for the binding, never called.
// Each procedure only answers that it is not supported.
#include "devices/kav_card_api.h"
#include "devices/sim/sim_call.h"

extern "C" {

int32_t KavPumEightResponseCreateMulti(void)
{
    return kavsim::NotSupported("KavPumEightResponseCreateMulti");
}

int32_t KavPumScrambleCreateMulti(void)
{
    return kavsim::NotSupported("KavPumScrambleCreateMulti");
}

}  // extern "C"
