#include "tests/card/fake_qdv.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cstring>

#include "core/binding/kav_lib.h"

namespace kav::test {
namespace {

FakeQdvState* gState = nullptr;

// Records the call and answers the injected status when this is the call to fail.
bool Injected(const char* procedure, char* status, std::uint16_t& rc)
{
    gState->journal.emplace_back(procedure);
    const int n = ++gState->calls[procedure];
    const auto it = gState->failures.find(procedure);
    if (it != gState->failures.end() && it->second.first == n) {
        std::memcpy(status, it->second.second.constData(), 5);
        rc = std::uint16_t(it->second.second.toUInt(nullptr, 16));
        return true;
    }
    std::memcpy(status, "0000", 5);
    rc = 0;
    return false;
}

QByteArray Mix(std::initializer_list<QByteArray> parts)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(gState->secret);
    for (const QByteArray& part : parts) {
        hash.addData(part);
        hash.addData("|");
    }
    return hash.result().left(8);
}

QByteArray Raw(const void* data, int size)
{
    return QByteArray(static_cast<const char*>(data), size);
}

std::uint16_t FakeSios(char* buffer)
{
    gState->journal.emplace_back("sios");
    buffer[2] = gState->siosError[0];
    buffer[3] = gState->siosError[1];
    buffer[5] = gState->ready ? '1' : '0';
    return 0;
}

std::uint16_t FakeCheckOperator(const char* id, const char* password, std::uint16_t* value, char* qdvNo, char* status)
{
    std::uint16_t rc = 0;
    if (gState->onCheck) {
        gState->onCheck();
    }
    if (Injected("KavQdvCheckOperatorPassword", status, rc)) {
        return rc;
    }
    *value = 7;
    const auto it = gState->admins.find(QByteArray(id));
    if (it == gState->admins.end()) {
        std::memcpy(status, "0014", 5);
        return 0x14;
    }
    if (it->second != QByteArray(password)) {
        std::memcpy(status, "0015", 5);
        return 0x15;
    }
    std::memcpy(qdvNo, gState->number.constData(), 5);
    return 0;
}

std::uint16_t FakeDataKeyCreate(const char*, const char*, const std::uint8_t* label, const std::uint8_t* name,
                                int32_t length, std::uint8_t* out, char* status)
{
    std::uint16_t rc = 0;
    gState->dataKeyInputs.emplace_back(Raw(label, 8), Raw(name, 8));
    if (Injected("KavQdvDataKeyCreate", status, rc)) {
        return rc;
    }
    const QByteArray key = Mix({"data", Raw(label, 8), Raw(name, 8), QByteArray::number(length)});
    std::memcpy(out, key.constData(), 8);
    return 0;
}

std::uint16_t FakeCipherQdvKey(const char*, const char*, const std::uint8_t* key, int32_t number, int32_t, int32_t,
                               const std::uint8_t* name, std::uint8_t* out, char* status)
{
    std::uint16_t rc = 0;
    if (Injected("KavQdvCipherDataQdvKey", status, rc)) {
        return rc;
    }
    const QByteArray value = Mix({"qdvkey", Raw(key, 8), QByteArray::number(number), Raw(name, 8)});
    std::memcpy(out, value.constData(), 8);
    return 0;
}

// Reverses the bytes and XORs a pad made from the key: not its own inverse.
std::uint16_t AnyKey(bool decipher, int32_t length, const std::uint8_t* key, const std::uint8_t* in, std::uint8_t* out,
                     char* status)
{
    std::uint16_t rc = 0;
    if (Injected(decipher ? "KavQdvNewDecipherDataAnyKey" : "KavQdvNewCipherDataAnyKey", status, rc)) {
        return rc;
    }
    const QByteArray pad = Mix({"anykey", Raw(key, 8)});
    for (int i = 0; i < length; ++i) {
        if (decipher) {
            out[length - 1 - i] = in[i] ^ std::uint8_t(pad[i % 8]);
        } else {
            out[i] = in[length - 1 - i] ^ std::uint8_t(pad[i % 8]);
        }
    }
    return 0;
}

std::uint16_t FakeCipherAny(int32_t length, const std::uint8_t* key, int32_t, char*, const std::uint8_t* in,
                            std::uint8_t* out, char* status)
{
    return AnyKey(false, length, key, in, out, status);
}

std::uint16_t FakeDecipherAny(int32_t length, const std::uint8_t* key, int32_t, char*, const std::uint8_t* in,
                              std::uint8_t* out, char* status)
{
    return AnyKey(true, length, key, in, out, status);
}

int32_t Emergency(const char* procedure, std::initializer_list<QByteArray> parts, char* out)
{
    gState->journal.emplace_back(procedure);
    if (gState->emergencyStatus != 0) {
        return gState->emergencyStatus;
    }
    const QByteArray value = Mix(parts).toHex().leftJustified(21, '0');
    std::memcpy(out, value.constData(), 21);
    out[21] = '\0';
    return 0;
}

int32_t FakeVorda(const char* date, const char* win, char* out)
{
    return Emergency("KavQloMakeEmergencyPassVorda", {date, win}, out);
}

int32_t FakeVorda20(const char* date, const char* win, char* out)
{
    return Emergency("KavQloMakeEmergencyPassVorda20Length", {date, win}, out);
}

int32_t FakeVordaOther(const char* date, const char* user, const char* win, char* out)
{
    return Emergency("KavQloMakeEmergencyPassVordaOther", {date, user ? QByteArray(user) : "<none>", win}, out);
}

}  // namespace

int FakeQdvState::Count(const std::string& procedure) const
{
    return int(std::count(journal.begin(), journal.end(), procedure));
}

struct ScopedFakeQdv::Saved {
    FakeQdvState state;
    decltype(proc::sios) sios;
    decltype(proc::KavQdvCheckOperatorPassword) check;
    decltype(proc::KavQdvDataKeyCreate) dataKey;
    decltype(proc::KavQdvCipherDataQdvKey) cipherKey;
    decltype(proc::KavQdvNewCipherDataAnyKey) cipherAny;
    decltype(proc::KavQdvNewDecipherDataAnyKey) decipherAny;
    decltype(proc::KavQloMakeEmergencyPassVorda) vorda;
    decltype(proc::KavQloMakeEmergencyPassVorda20Length) vorda20;
    decltype(proc::KavQloMakeEmergencyPassVordaOther) vordaOther;
};

ScopedFakeQdv::ScopedFakeQdv()
    : m_saved(new Saved{{},
                        proc::sios,
                        proc::KavQdvCheckOperatorPassword,
                        proc::KavQdvDataKeyCreate,
                        proc::KavQdvCipherDataQdvKey,
                        proc::KavQdvNewCipherDataAnyKey,
                        proc::KavQdvNewDecipherDataAnyKey,
                        proc::KavQloMakeEmergencyPassVorda,
                        proc::KavQloMakeEmergencyPassVorda20Length,
                        proc::KavQloMakeEmergencyPassVordaOther}),
      state(m_saved->state)
{
    gState = &state;
    proc::sios = FakeSios;
    proc::KavQdvCheckOperatorPassword = FakeCheckOperator;
    proc::KavQdvDataKeyCreate = FakeDataKeyCreate;
    proc::KavQdvCipherDataQdvKey = FakeCipherQdvKey;
    proc::KavQdvNewCipherDataAnyKey = FakeCipherAny;
    proc::KavQdvNewDecipherDataAnyKey = FakeDecipherAny;
    proc::KavQloMakeEmergencyPassVorda = FakeVorda;
    proc::KavQloMakeEmergencyPassVorda20Length = FakeVorda20;
    proc::KavQloMakeEmergencyPassVordaOther = FakeVordaOther;
}

ScopedFakeQdv::~ScopedFakeQdv()
{
    proc::sios = m_saved->sios;
    proc::KavQdvCheckOperatorPassword = m_saved->check;
    proc::KavQdvDataKeyCreate = m_saved->dataKey;
    proc::KavQdvCipherDataQdvKey = m_saved->cipherKey;
    proc::KavQdvNewCipherDataAnyKey = m_saved->cipherAny;
    proc::KavQdvNewDecipherDataAnyKey = m_saved->decipherAny;
    proc::KavQloMakeEmergencyPassVorda = m_saved->vorda;
    proc::KavQloMakeEmergencyPassVorda20Length = m_saved->vorda20;
    proc::KavQloMakeEmergencyPassVordaOther = m_saved->vordaOther;
    gState = nullptr;
}

}  // namespace kav::test
