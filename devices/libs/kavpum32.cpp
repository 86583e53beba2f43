// Minimal procedures of the simulated KAVPUM32.DLL: present and harmless.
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

int32_t KavPumEightResponseCreateMulti(void)
{
    return 0x9920;
}

int32_t KavPumScrambleCreateMulti(void)
{
    return 0x9920;
}

}  // extern "C"
