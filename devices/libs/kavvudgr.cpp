// KAVVUDGR.DLL of the simulated card system: emergency logon passwords and
// codes. They depend only on their inputs (the users' PCs compute the same
// values without a device) and fill exactly their output buffers.
#include "devices/kav_card_api.h"
#include "devices/sim/sim_call.h"
#include "devices/sim/sim_crypto.h"

#include <cctype>
#include <cstring>

using namespace kavsim;

namespace {

constexpr uint32_t kBadInput = 0x80;
// Leaves out I, O, l, 0 and 1, which are easily confused when read aloud or copied by hand. The 57
// characters and their order are part of the result: changing either changes the passwords made
// from the same inputs.
constexpr const char* kPasswordAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";

bool ValidDate(const char* date)
{
    // Looking at nine bytes tells eight characters from a longer text without reading further.
    // Only the form is checked, not the calendar.
    if (!date || strnlen(date, 9) != 8) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        // The cast matters because isdigit is undefined for negative values, which a plain char
        // above 0x7F can have.
        if (!std::isdigit(static_cast<unsigned char>(date[i]))) {
            return false;
        }
    }
    return true;
}

// n characters of the alphabet drawn from HMAC blocks of the inputs.
void Draw(const char* purpose, const Bytes& inputs, const char* alphabet, size_t n, char* out)
{
    const size_t size = std::strlen(alphabet);
    Bytes stream;
    for (uint8_t block = 0; stream.size() < n; ++block) {
        // The block number makes each block differ, and the zero before it ends the purpose text.
        // Purpose and inputs stay the same for all blocks of one draw.
        const Bytes part = Hmac(Str("emergency"), Concat({Str(purpose), Bytes{0, block}, inputs}));
        stream.insert(stream.end(), part.begin(), part.end());
    }
    for (size_t i = 0; i < n; ++i) {
        // With the 57-character alphabet a byte of 200 gives index 29, the letter f; with the ten
        // digits it gives 0.
        out[i] = alphabet[stream[i] % size];
    }
    // The terminator comes on top of the n characters, so out needs n + 1 bytes; callers pass
    // their buffer size less one.
    out[n] = '\0';
}

int32_t Password(const char* name, const char* date, const char* userName, const char* winPassword,
                 size_t winPasswordSize, char* outPassword)
{
    return static_cast<int32_t>(Call(name, "", [&](Context&) -> uint32_t {
        if (!ValidDate(date) || !winPassword || !outPassword) {
            return kBadInput;
        }
        // A null userName counts as empty, but both zero bytes stay, so user name and password
        // cannot run into each other.
        const Bytes inputs = Concat({TextBytes(date, 8), Bytes{0}, TextBytes(userName, KAV_LOGON_USER_SIZE - 1),
                                     Bytes{0}, TextBytes(winPassword, winPasswordSize - 1)});
        // The procedure's name is the purpose, so the three password procedures draw differently
        // from equal inputs, and renaming one would change its passwords.
        Draw(name, inputs, kPasswordAlphabet, KAV_EMERGENCY_PASS_SIZE - 1, outPassword);
        return 0;
    }));
}

}  // namespace

extern "C" {

int32_t KavQloMakeEmergencyCode2(const char* date, const uint8_t* startupKey, const char* computerName, char* outCode)
{
    return static_cast<int32_t>(Call("KavQloMakeEmergencyCode2", "", [&](Context&) -> uint32_t {
        if (!ValidDate(date) || !startupKey || !computerName || !outCode) {
            return kBadInput;
        }
        // No separators are needed: the date is always eight bytes here, the key has a fixed
        // width, and the computer name, cut at 64 bytes, comes last.
        const Bytes inputs = Concat({TextBytes(date, 8), Fixed(startupKey, KAV_KEY_SIZE), TextBytes(computerName, 64)});
        Draw("code", inputs, "0123456789", KAV_EMERGENCY_CODE_SIZE - 1, outCode);
        return 0;
    }));
}

int32_t KavQloMakeEmergencyPassVorda(const char* date, const char* winPassword, char* outPassword)
{
    return Password("KavQloMakeEmergencyPassVorda", date, nullptr, winPassword, KAV_LOGON_WINPASS40_SIZE, outPassword);
}

int32_t KavQloMakeEmergencyPassVorda20Length(const char* date, const char* winPassword, char* outPassword)
{
    return Password("KavQloMakeEmergencyPassVorda20Length", date, nullptr, winPassword, KAV_LOGON_WINPASS50_SIZE,
                    outPassword);
}

int32_t KavQloMakeEmergencyPassVordaOther(const char* date, const char* userName, const char* winPassword,
                                          char* outPassword)
{
    return Password("KavQloMakeEmergencyPassVordaOther", date, userName, winPassword, KAV_LOGON_WINPASS50_SIZE,
                    outPassword);
}

}  // extern "C"
