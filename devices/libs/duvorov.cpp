// DUVOROV.DLL of the simulated card system: the choice of the card
// reader/writer. There is only the simulated reader to choose.
#include "devices/kav_card_api.h"
#include "devices/sim/sim_call.h"

extern "C" {

int32_t KavICCardRWSelect(int32_t zero)
{
    return static_cast<int32_t>(
        kavsim::Call("KavICCardRWSelect", "arg=" + std::to_string(zero), [](kavsim::Context&) { return 0u; }));
}

}  // extern "C"
