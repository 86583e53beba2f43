// Minimal procedures of the simulated DUVOROV.DLL: present and harmless.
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

int32_t KavICCardRWSelect(int32_t zero)
{
    (void)zero;
    return 0x9920;
}

}  // extern "C"
