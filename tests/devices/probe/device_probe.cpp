// A second process for the device tests: runs one card-library call and
// prints its output (hexadecimal) or its status.
#include "devices/kav_card_api.h"
#include "devices/sim/sim_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kavsim;

// Exit code 2 means unusable arguments, and 1 a failed cipher or a failed open before a check. The
// open and check commands otherwise return 0 whatever the card answers, so a caller must read the
// status printed on stdout.
int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    char status[5] = {};
    Bytes key;
    Bytes data;
    // argc is tested before argv[2] and argv[3] are read, and the 4 counts the program name. The
    // key must decode to exactly 8 bytes; a key of another length or empty data falls through to
    // the usage text and exit code 2.
    if ((command == "anykey" || command == "key8") && argc == 4 && FromHex(argv[2], key) && key.size() == 8 &&
        FromHex(argv[3], data) && !data.empty()) {
        Bytes out(data.size());
        const int rc = command == "anykey"
                           ? KavQdvNewCipherDataAnyKey(int32_t(data.size()), key.data(), 1, nullptr, data.data(),
                                                       out.data(), status)
                           : KavEncryptKey8Data(key.data(), int32_t(data.size()), data.data(), out.data(), nullptr);
        std::printf("%s\n", rc == 0 ? ToHex(out).c_str() : "error");
        return rc == 0 ? 0 : 1;
    }
    if (command == "open" && argc == 2) {
        KavIcOpen(0, status);
        std::printf("%s\n", status);
        KavIcClose(status);
        return 0;
    }
    if (command == "check" && argc == 5) {
        if (KavIcOpen(0, status) != 0) {
            std::printf("open %s\n", status);
            return 1;
        }
        KavIcCheckPassword(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], status);
        std::printf("%s\n", status);
        KavIcClose(status);
        return 0;
    }
    std::fprintf(stderr, "usage: device_probe anykey|key8 KEYHEX DATAHEX | open | check AREA KIND PASSWORD\n");
    return 2;
}
