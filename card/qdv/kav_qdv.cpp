/*
 * Checks an administrator and derives 8-byte keys by calling the QDV library through bound
 * procedure pointers. The key routines share one path: a data key is made from two 8-byte fields,
 * and then an 8-byte field is enciphered with it one or more times. A Run object gathers the
 * outcome, and each routine returns what its Finish gives. Output keys are written only after
 * every QDV call has succeeded, and the working keys are wiped before the return. The pointers
 * must be bound beforehand; a null one ends the routine as unbound.
 */
#include "card/qdv/kav_qdv.h"

#include <array>
#include <cstring>

#include "card/qdv/qdv_call.h"
#include "core/state/card_system_config.h"
#include "core/text/code_page.h"
#include "core/state/kav_global.h"
#include "core/binding/kav_lib.h"

namespace kav {
namespace {

using Key8 = std::array<std::uint8_t, kKeyBytes>;

// An 8-byte name field: the text followed by blanks.
Key8 BlankPadded(QByteArrayView text)
{
    // Longer text is cut at 8 bytes, and shorter text keeps the blanks behind it: "AB" becomes 41
    // 42 20 20 20 20 20 20.
    Key8 field;
    field.fill(' ');
    std::memcpy(field.data(), text.data(), std::min<std::size_t>(field.size(), std::size_t(text.size())));
    return field;
}

// The start-up key label as the QDV takes it.
Key8 StartupLabel()
{
    return BlankPadded(CardSystem().StartupKeyLabel);
}

// Holds the NUL-terminated ID and password for the calls and wipes them after.
struct Credentials {
    // A view need not end in a NUL, so the C calls get constData() of these deep copies. Only the
    // copies are wiped; the caller's own bytes stay as they are.
    Credentials(QByteArrayView id, QByteArrayView password) : Id(id.toByteArray()), Password(password.toByteArray()) {}
    ~Credentials()
    {
        qdv::Wipe(Id);
        qdv::Wipe(Password);
    }
    Credentials(const Credentials&) = delete;
    Credentials& operator=(const Credentials&) = delete;
    QByteArray Id;
    QByteArray Password;
};

}  // namespace

std::uint32_t QdvGetStatus(std::uint8_t& ready, TKavResult& result)
{
    qdv::Run run(result, qdv::kGroupStatus);
    if (!proc::sios) {
        run.FailUnbound();
        return run.Finish();
    }
    std::array<char, KAV_SIOS_SIZE> buffer{};
    // The request goes into bytes 0 and 1. The reply code is read from bytes 2 and 3 and the ready
    // flag from byte 5, which is looked at only when the reply code is "00".
    buffer[0] = '0';
    buffer[1] = '0';
    const std::uint16_t returned = proc::sios(buffer.data());
    if (buffer[2] != '0' || buffer[3] != '0') {
        const char code[5] = {'0', '0', buffer[2], buffer[3], '\0'};
        run.FailQdv(qdv::StatusCode(code, returned), qdv::kGroupStatus + 1);
    } else if (buffer[5] == '0') {
        run.FailCheck(kCheckQdvNotReady, qdv::kGroupStatus + 2);
    } else {
        // Nothing is written to `ready` on the other paths, so the caller must set it to 0
        // beforehand.
        ready = 1;
    }
    return run.Finish();
}

std::uint32_t QdvCheckBAdmin(QByteArrayView id, QByteArrayView password, std::span<char, 6> qdvNo,
                             std::span<char, 8> startupKey, TKavResult& result)
{
    constexpr std::uint32_t kSteps = qdv::kGroupCheckBAdmin + 0x00010100;
    qdv::Run run(result, qdv::kGroupCheckBAdmin);
    if (id.isEmpty() || id.size() > kBAdminIdMaxBytes || password.isEmpty() ||
        password.size() > kBAdminPasswordMaxBytes) {
        run.FailCheck(kCheckBAdminLength, qdv::kGroupCheckBAdmin + 1);
        return run.Finish();
    }
    std::uint8_t ready = 0;
    TKavResult status;
    if (QdvGetStatus(ready, status) != 0) {
        // The status query has already put its failure into gResult, so only the location is
        // replaced here, to show that the query was part of this check.
        gResult.Location = kSteps;
        return run.Finish();
    }
    // An ID that can't be decoded counts as one without the prefix. As this test follows the
    // status query, a QDV that is not ready is reported before a wrong kind of ID.
    const std::optional<QString> decodedId = DecodeCodePage(id, kCodePageAnsi);
    if (!decodedId || !decodedId->startsWith(QLatin1String(kBAdminIdPrefix))) {
        run.FailCheck(kCheckNotBAdmin, kSteps + 3);
        return run.Finish();
    }
    if (!proc::KavQdvCheckOperatorPassword || !proc::KavQdvDataKeyCreate || !proc::KavQdvCipherDataQdvKey) {
        run.FailUnbound();
        return run.Finish();
    }
    const Credentials who(id, password);
    char status4[KAV_STATUS_SIZE] = {};
    std::uint16_t unused = 0;
    char number[KAV_QDV_NO_SIZE] = {};
    Key8 key{};
    Key8 value{};
    const Key8 label = StartupLabel();
    // Each branch runs its call only if the one before returned 0, so the first failure decides
    // the code and the step: 4 for the password, 5 for the data key, 6 for the enciphering. The
    // label is both inputs of the data key and is then enciphered with it to give the start-up
    // value.
    std::uint16_t rc =
        proc::KavQdvCheckOperatorPassword(who.Id.constData(), who.Password.constData(), &unused, number, status4);
    if (rc != 0) {
        run.FailQdv(qdv::StatusCode(status4, rc), kSteps + 4);
    } else if ((rc = proc::KavQdvDataKeyCreate(who.Id.constData(), who.Password.constData(), label.data(), label.data(),
                                               kKeyBytes, key.data(), status4)) != 0) {
        run.FailQdv(qdv::StatusCode(status4, rc), kSteps + 5);
    } else if ((rc = proc::KavQdvCipherDataQdvKey(who.Id.constData(), who.Password.constData(), key.data(), 9, 1,
                                                  kKeyBytes, label.data(), value.data(), status4)) != 0) {
        run.FailQdv(qdv::StatusCode(status4, rc), kSteps + 6);
    } else {
        // The number is copied by its fixed size, not as a C string, so its NUL has to be added
        // behind it.
        std::memcpy(qdvNo.data(), number, KAV_QDV_NO_SIZE);
        qdvNo[KAV_QDV_NO_SIZE] = '\0';
        std::memcpy(startupKey.data(), value.data(), kKeyBytes);
    }
    // Failed calls come through here too, since the key may already exist when a later call fails.
    qdv::Wipe(key.data(), key.size());
    qdv::Wipe(value.data(), value.size());
    qdv::Wipe(number, sizeof number);
    return run.Finish();
}

std::uint32_t QdvMakeCardKey(QByteArrayView id, QByteArrayView password, std::optional<QByteArrayView> keyName,
                             TKavKeyEntry& entry, TKavResult& result)
{
    qdv::Run run(result, qdv::kGroupCardKey);
    Key8 nameField{};
    if (keyName) {
        if (keyName->isEmpty() || keyName->size() > kKeyBytes) {
            run.FailCheck(kCheckSubcode, qdv::kGroupCardKey + 1);
            return run.Finish();
        }
        nameField = BlankPadded(*keyName);
    } else {
        // The first four characters of the label, each followed by a zero byte.
        const QByteArray& label = CardSystem().StartupKeyLabel;
        // A label that starts with "ABCD" gives 41 00 42 00 43 00 44 00. The configured label must
        // have at least four bytes for this.
        for (int i = 0; i < 4; ++i) {
            nameField[2 * i] = std::uint8_t(label[i]);
        }
    }
    if (!proc::KavQdvDataKeyCreate || !proc::KavQdvCipherDataQdvKey) {
        run.FailUnbound();
        return run.Finish();
    }
    const Credentials who(id, password);
    const Key8 label = StartupLabel();
    char status[KAV_STATUS_SIZE] = {};
    Key8 key{};
    std::array<Key8, kSharedKeyCount> shared{};
    std::uint16_t rc = proc::KavQdvDataKeyCreate(who.Id.constData(), who.Password.constData(), label.data(),
                                                 nameField.data(), kKeyBytes, key.data(), status);
    if (rc != 0) {
        run.FailQdv(qdv::StatusCodeLastTwo(status, rc), qdv::kGroupCardKey + 2);
    }
    // The same label is enciphered once for each number k, and each result gets its own slot. A
    // nonzero rc, from the data key or from a round, ends the loop, so the first failure is the
    // one reported.
    for (int k = 0; rc == 0 && k < kSharedKeyCount; ++k) {
        rc = proc::KavQdvCipherDataQdvKey(who.Id.constData(), who.Password.constData(), key.data(), k, 1, kKeyBytes,
                                          label.data(), shared[std::size_t(k)].data(), status);
        if (rc != 0) {
            run.FailQdv(qdv::StatusCodeLastTwo(status, rc), qdv::kGroupCardKey + 3);
        }
    }
    if (rc == 0) {
        // The entry is touched only when the whole set of keys exists. Clearing it also resets its
        // flags, so the caller must set them after this call, not before.
        std::memset(&entry, 0, sizeof entry);
        for (int k = 0; k < kSharedKeyCount; ++k) {
            std::memcpy(entry.keys[k], shared[std::size_t(k)].data(), kKeyBytes);
        }
        if (keyName) {
            // The entry keeps the name with zeros behind it, unlike the blank-padded field given
            // to the QDV. Without a name these bytes stay zero.
            std::memcpy(entry.keyName, keyName->data(), std::size_t(keyName->size()));
        }
    }
    qdv::Wipe(key.data(), key.size());
    qdv::Wipe(shared.data(), sizeof shared);
    return run.Finish();
}

std::uint32_t QdvMakeCardKeys(QByteArrayView id, QByteArrayView password, QByteArrayView operatorId,
                              std::span<std::uint8_t, 16> keys, TKavResult& result, int areaIndex)
{
    qdv::Run run(result, qdv::kGroupCardKeys);
    if (!proc::KavQdvDataKeyCreate || !proc::KavQdvCipherDataQdvKey) {
        run.FailUnbound();
        return run.Finish();
    }
    // The range test has to come before the array access. An index outside the standard areas is
    // not an error; it means a single stage.
    const bool twoStage = areaIndex >= 0 && areaIndex < kStdAreaCount && gStdPersonalKey[std::size_t(areaIndex)];
    const Credentials who(id, password);
    const Key8 label = StartupLabel();
    const Key8 nameField = BlankPadded(operatorId);
    char status[KAV_STATUS_SIZE] = {};
    Key8 a{};
    Key8 b{};
    Key8 c{};
    // The label gives a. With two stages, b is the name field enciphered under a, and c is the
    // same field enciphered under b; otherwise c comes straight from a. With areaIndex -1, for
    // example, bytes 0 to 7 of `keys` are zero and bytes 8 to 15 hold c.
    std::uint16_t rc = proc::KavQdvDataKeyCreate(who.Id.constData(), who.Password.constData(), label.data(),
                                                 label.data(), kKeyBytes, a.data(), status);
    if (rc != 0) {
        run.FailQdv(qdv::StatusCodeLastTwo(status, rc), qdv::kGroupCardKeys + 1);
    } else if (twoStage && (rc = proc::KavQdvCipherDataQdvKey(who.Id.constData(), who.Password.constData(), a.data(), 9,
                                                              1, kKeyBytes, nameField.data(), b.data(), status)) != 0) {
        run.FailQdv(qdv::StatusCodeLastTwo(status, rc), qdv::kGroupCardKeys + 2);
    } else if ((rc = proc::KavQdvCipherDataQdvKey(who.Id.constData(), who.Password.constData(),
                                                  twoStage ? b.data() : a.data(), 9, 1, kKeyBytes, nameField.data(),
                                                  c.data(), status)) != 0) {
        run.FailQdv(qdv::StatusCodeLastTwo(status, rc), qdv::kGroupCardKeys + 3);
    } else {
        std::memcpy(keys.data(), b.data(), kKeyBytes);  // zero unless two-stage
        std::memcpy(keys.data() + kKeyBytes, c.data(), kKeyBytes);
    }
    qdv::Wipe(a.data(), a.size());
    qdv::Wipe(b.data(), b.size());
    qdv::Wipe(c.data(), c.size());
    return run.Finish();
}

}  // namespace kav
