// KAVQDV32.DLL of the simulated card system: the QDV. Nothing here changes
// the device, so its calls need the lock only when the folder changed.
#include "devices/kav_card_api.h"
#include "devices/sim/sim_call.h"
#include "devices/sim/sim_crypto.h"

#include <cstring>

using namespace kavsim;

namespace {

// The QDV in a state to answer, or the status that says why not.
uint32_t ReadyQdv(Context& ctx, const Qdv*& qdv)
{
    // Set even when the device is not ready, so callers may use the pointer only after kQdvOk. It
    // belongs to the Context and must not outlive the call's body.
    qdv = ctx.qdv();
    if (!qdv) {
        return kQdvNoDevice;
    }
    return qdv->ready ? kQdvOk : kQdvNotReady;
}

// The QDV, ready, with this administrator.
uint32_t AdminQdv(Context& ctx, const char* id, const char* password, const Qdv*& qdv)
{
    // Null texts are refused before the device is looked at, so they give kQdvBadInput even with
    // no QDV, and qdv then keeps the null its callers start with.
    if (!id || !password) {
        return kQdvBadInput;
    }
    if (const uint32_t status = ReadyQdv(ctx, qdv)) {
        return status;
    }
    // The limit of one byte over the maximum keeps an overlong id or password overlong, instead of
    // cutting it down to one that could match.
    return CheckAdmin(*qdv, TextBytes(id, kAdminIdMax + 1), TextBytes(password, kAdminPasswordMax + 1));
}

// Copies exactly KAV_QDV_NO_SIZE bytes and adds no NUL, so the caller's field is not a C string by
// this alone. A null pointer means the number is not wanted.
void PutQdvNo(char* out, const Qdv& qdv)
{
    if (out) {
        std::memcpy(out, qdv.number.data(), KAV_QDV_NO_SIZE);
    }
}

// Both directions of the any-key cipher run through here and differ only in the encipher flag, so
// the key derivation and the checks cannot drift apart between them.
uint16_t AnyKey(const char* name, int32_t length, const uint8_t* key, char* outQdvNo, const uint8_t* input,
                uint8_t* output, char* status, bool encipher)
{
    // CallReading runs the body a second time under the lock if the first run changed the context.
    // This body must therefore leave the context alone: with input and output in one buffer, a
    // second run would encipher the data twice.
    return Status16(CallReading(name, "length=" + std::to_string(length),
                         [&](Context& ctx) -> uint32_t {
                             if (length < 1 || !key || !input || !output) {
                                 return kQdvBadInput;
                             }
                             const Qdv* qdv = nullptr;
                             if (const uint32_t s = ReadyQdv(ctx, qdv)) {
                                 return s;
                             }
                             // The cipher works in place on output, so the input is copied there
                             // first. memmove allows the two buffers to be the same or to overlap.
                             std::memmove(output, input, static_cast<size_t>(length));
                             if (!FeistelCipher(QdvAnyKeyMaster(*qdv, Fixed(key, KAV_KEY_SIZE)), {}, output,
                                                static_cast<size_t>(length), encipher)) {
                                 return kQdvBadInput;
                             }
                             // Reached only after the cipher succeeded, so on an error outQdvNo
                             // keeps what the caller had in it.
                             PutQdvNo(outQdvNo, *qdv);
                             return kQdvOk;
                         }),
                    status);
}

}  // namespace

extern "C" {

// Answers inside buffer from offset 2 and leaves bytes 0 and 1 untouched. With a QDV present the
// caller needs room for 6 + KAV_QDV_NO_SIZE bytes. A QDV that is present but not ready still
// returns kQdvOk, so readiness must be read from byte 5.
uint16_t sios(char* buffer)
{
    return static_cast<uint16_t>(CallReading("sios", "", [&](Context& ctx) -> uint32_t {
        if (!buffer) {
            return kQdvBadInput;
        }
        const Qdv* qdv = ctx.qdv();
        char answer[8];
        // Only two characters of this text are used: a QDV that is present and ready gives "00"
        // here and then '0' and '1', so bytes 2 to 5 read "0001"; one not ready gives "0000".
        std::snprintf(answer, sizeof answer, "%02X", qdv ? 0u : unsigned(kQdvNoDevice));
        buffer[2] = answer[0];
        buffer[3] = answer[1];
        buffer[4] = '0';
        buffer[5] = qdv && qdv->ready ? '1' : '0';
        if (qdv) {
            std::memcpy(buffer + 6, qdv->number.data(), KAV_QDV_NO_SIZE);
        }
        return qdv ? kQdvOk : kQdvNoDevice;
    }));
}

uint16_t KavQdvCheckOperatorPassword(const char* adminId, const char* password, uint16_t* outValue, char* outQdvNo,
                                     char* status)
{
    return Status16(CallReading("KavQdvCheckOperatorPassword", "",
                         [&](Context& ctx) -> uint32_t {
                             const Qdv* qdv = nullptr;
                             const uint32_t s = AdminQdv(ctx, adminId, password, qdv);
                             // Cleared whatever the outcome, so a caller never reads an old value
                             // after a failed check.
                             if (outValue) {
                                 *outValue = 0;
                             }
                             // After a failure qdv may still be null, so it is dereferenced only
                             // once the status is kQdvOk.
                             if (s == kQdvOk) {
                                 PutQdvNo(outQdvNo, *qdv);
                             }
                             return s;
                         }),
                    status);
}

uint16_t KavQdvCheckKeyStatus(const char* adminId, const char* password, char* status)
{
    // The outcome of AdminQdv is the whole answer: missing arguments, an absent or unready QDV and
    // a refused administrator each come back as the status.
    return Status16(CallReading("KavQdvCheckKeyStatus", "",
                         [&](Context& ctx) {
                             const Qdv* qdv = nullptr;
                             return AdminQdv(ctx, adminId, password, qdv);
                         }),
                    status);
}

uint16_t KavQdvDataKeyCreate(const char* adminId, const char* password, const uint8_t* label, const uint8_t* keyName,
                             int32_t keyLength, uint8_t* outKey, char* status)
{
    return Status16(CallReading("KavQdvDataKeyCreate", "",
                         [&](Context& ctx) -> uint32_t {
                             // These checks come before the administrator's, so a wrong keyLength
                             // gives kQdvBadInput whatever the password. Once they pass, label and
                             // keyName are read for KAV_KEY_SIZE bytes each, with no regard to a
                             // NUL.
                             if (!label || !keyName || !outKey || keyLength != KAV_KEY_SIZE) {
                                 return kQdvBadInput;
                             }
                             const Qdv* qdv = nullptr;
                             if (const uint32_t s = AdminQdv(ctx, adminId, password, qdv)) {
                                 return s;
                             }
                             // Both parts have a fixed width, so they join without a separator.
                             // The "data-key" purpose differs from those of the other calls, which
                             // keeps equal inputs from meaning the same request.
                             const Bytes key = QdvValue(
                                 *qdv, "data-key", Concat({Fixed(label, KAV_KEY_SIZE), Fixed(keyName, KAV_KEY_SIZE)}));
                             std::memcpy(outKey, key.data(), KAV_KEY_SIZE);
                             return kQdvOk;
                         }),
                    status);
}

// Needs a ready QDV but no administrator, unlike KavQdvDataKeyCreate.
uint16_t KavQdvNewDataKeyCreate(const char* label1, const char* label2, uint8_t* outKeyId, char* status)
{
    return Status16(CallReading("KavQdvNewDataKeyCreate", "",
                         [&](Context& ctx) -> uint32_t {
                             if (!label1 || !label2 || !outKeyId) {
                                 return kQdvBadInput;
                             }
                             const Qdv* qdv = nullptr;
                             if (const uint32_t s = ReadyQdv(ctx, qdv)) {
                                 return s;
                             }
                             // The labels vary in length, so a zero byte parts them: "AB" with "C"
                             // gives 41 42 00 43, while "A" with "BC" gives 41 00 42 43. Without
                             // it both would be 41 42 43. Bytes of a label past KAV_KEY_SIZE do
                             // not count.
                             const Bytes key = QdvValue(
                                 *qdv, "new-data-key",
                                 Concat({TextBytes(label1, KAV_KEY_SIZE), Bytes{0}, TextBytes(label2, KAV_KEY_SIZE)}));
                             std::memcpy(outKeyId, key.data(), KAV_KEY_SIZE);
                             return kQdvOk;
                         }),
                    status);
}

uint16_t KavQdvNewCipherDataAnyKey(int32_t length, const uint8_t* key, int32_t, char* outQdvNo, const uint8_t* input,
                                   uint8_t* output, char* status)
{
    return AnyKey("KavQdvNewCipherDataAnyKey", length, key, outQdvNo, input, output, status, true);
}

uint16_t KavQdvNewDecipherDataAnyKey(int32_t length, const uint8_t* key, int32_t, char* outQdvNo, const uint8_t* input,
                                     uint8_t* output, char* status)
{
    return AnyKey("KavQdvNewDecipherDataAnyKey", length, key, outQdvNo, input, output, status, false);
}

uint16_t KavQdvCipherDataQdvKey(const char* adminId, const char* password, const uint8_t* key, int32_t keyNumber,
                                int32_t, int32_t length, const uint8_t* keyName, uint8_t* outValue, char* status)
{
    return Status16(
        CallReading("KavQdvCipherDataQdvKey", "number=" + std::to_string(keyNumber),
             [&](Context& ctx) -> uint32_t {
                 // The range of 0 to 9 also makes the narrowing of keyNumber to one byte below
                 // lossless.
                 if (!key || !keyName || !outValue || length != KAV_KEY_SIZE || keyNumber < 0 || keyNumber > 9) {
                     return kQdvBadInput;
                 }
                 const Qdv* qdv = nullptr;
                 if (const uint32_t s = AdminQdv(ctx, adminId, password, qdv)) {
                     return s;
                 }
                 // The key number sits between two parts of fixed width, so the same key and name
                 // under numbers 1 and 2 give QdvValue different inputs.
                 const Bytes value = QdvValue(*qdv, "qdv-key",
                                              Concat({Fixed(key, KAV_KEY_SIZE), Bytes{static_cast<uint8_t>(keyNumber)},
                                                      Fixed(keyName, KAV_KEY_SIZE)}));
                 std::memcpy(outValue, value.data(), KAV_KEY_SIZE);
                 return kQdvOk;
             }),
        status);
}

}  // extern "C"
