// Time of one simulated QDV cipher call of a user block (392 bytes) and its
// decipher, as the database layer makes them (a user's block and its areas'
// under two keys in turn): median and 90th percentile over many calls against
// a fresh device folder.
#include "devices/kav_card_api.h"
#include "devices/kav_sim_control.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kBlock = 392;

// Sorts the caller's vector in place and picks by index, so it needs at least one sample. With
// 20000 samples the median is element 10000 and the 90th percentile element 18000.
void Report(const char* what, std::vector<double>& micros)
{
    std::sort(micros.begin(), micros.end());
    std::printf("%-10s calls=%zu median=%.2f us p90=%.2f us\n", what, micros.size(), micros[micros.size() / 2],
                micros[micros.size() * 9 / 10]);
}

}  // namespace

int main(int argc, char** argv)
{
    const int calls = argc > 1 ? std::atoi(argv[1]) : 20000;
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder: %s\n", qPrintable(folder.errorString()));
        return 1;
    }
    // Set before the simulator is initialised, so that it starts on the empty folder.
    setenv("KAV_DEVICE_DIR", QFile::encodeName(folder.path()).constData(), 1);
    if (KavSimInitQdv("12345") != KAV_SIM_OK) {
        std::fprintf(stderr, "no simulated QDV\n");
        return 1;
    }
    const uint8_t keys[2][8] = {{'D', 'A', 'T', 'A', 'K', 'E', 'Y', '1'}, {'A', 'R', 'E', 'A', 'K', 'E', 'Y', '2'}};
    std::vector<uint8_t> plain(kBlock), cipher(kBlock), back(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        // The cast keeps the low byte: i = 37 gives 259, stored as 3.
        plain[size_t(i)] = static_cast<uint8_t>(i * 7);
    }
    std::vector<double> encipher, decipher;
    char qdvNo[KAV_QDV_NO_SIZE] = {};
    char status[KAV_STATUS_SIZE] = {};
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < calls; ++i) {
        // Changes the block from call to call; the values repeat after 256 rounds.
        plain[0] = static_cast<uint8_t>(i);
        const uint8_t* key = keys[i % 2];
        auto start = Clock::now();
        if (KavQdvNewCipherDataAnyKey(kBlock, key, 1, qdvNo, plain.data(), cipher.data(), status) != 0) {
            std::fprintf(stderr, "cipher failed: %s\n", status);
            return 1;
        }
        auto middle = Clock::now();
        // A block that does not come back unchanged fails like an error code. The comparison runs
        // before the last clock reading, so it counts in the decipher time.
        if (KavQdvNewDecipherDataAnyKey(kBlock, key, 1, qdvNo, cipher.data(), back.data(), status) != 0 ||
            back != plain) {
            std::fprintf(stderr, "decipher failed: %s\n", status);
            return 1;
        }
        auto end = Clock::now();
        // Stored after the last reading, which keeps the growth of the vectors out of both times.
        encipher.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
        decipher.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
    }
    Report("encipher", encipher);
    Report("decipher", decipher);
    return 0;
}
