/*
 * Issues, updates, deletes and reads one standard area of the card as a sequence of card-library
 * calls, each failure reported under a step number. The key and password changes carry no area
 * number, so the issuer check that names area n comes before them. An issue tracks in `onArea` the
 * issuer password the area currently answers to, because undoing a broken issue must pass that
 * check again. Issue and delete also keep the issued bit in step with the card. The name slots are
 * read first, as they tell whether an area is free and hold the QDV number that is written back
 * whole.
 */
#include "card/areas/kav_key_std.h"

#include "card/areas/kav_area_common.h"
#include "card/areas/kav_area_undo.h"
#include "core/binding/kav_lib.h"

#include <algorithm>
#include <cstring>

namespace kav {
namespace {

using StdNames = char[5][kAreaNameField];

// The fifth slot is no area's name: it holds four characters for each of the four areas, those of
// area n from offset 4 * n.
constexpr int kQdvSlot = 4;

// Callers pass an uninitialised array, so it is zeroed before the library fills it.
CardCall GetStdNames(StdNames& names)
{
    std::memset(names, 0, sizeof(StdNames));
    return CallKwt(proc::KavIcGetAreaName, names[0], names[1], names[2], names[3], names[4]);
}

// Supplies the two card actions for the shared check: trying the issuer password (kind 1; the
// owner's is kind 0) on area n, and writing the locked name into its slot. Each has its own step
// number, so a failed marking can be told from a refused password.
uint32_t CheckStdIssuer(AreaResult& r, int n, const char* password, int step, int markStep)
{
    return CheckIssuerAndMark(
        r, n, step, markStep, [&] { return CallKwt(proc::KavIcCheckPassword, n, 1, password); },
        [&] { return CallKwt(proc::KavIcSetAreaName, n, kLockedAreaName); });
}

// The card's names, and the own check that area n is issued.
uint32_t ReadNamesOfIssued(AreaResult& r, int n, StdNames& names, int step)
{
    // Uses two step numbers: a failed read reports `step`, a free area `step` + 1. An update
    // passes 0x005, so its next own step is 0x007. On success the names stay with the caller.
    if (const CardCall c = GetStdNames(names); !c.ok) {
        return r.Card(step, c);
    }
    if (IsFreeAreaName(names[n])) {
        return r.Check(step + 1, check::kNotIssued);
    }
    return 0;
}

// A key slot value from a text field: the text left-aligned in 8 zero bytes.
template <std::size_t N>
void TextKey(uint8_t (&key)[kKeyBytes], const char (&field)[N])
{
    std::memset(key, 0, kKeyBytes);
    // "OP1" becomes those three bytes and five zeros; text beyond 8 bytes is cut off.
    const QByteArray text = FieldText(field);
    std::memcpy(key, text.data(), std::min<std::size_t>(kKeyBytes, std::size_t(text.size())));
}

// Writes the shared keys 0..8 at one step; a key whose flag is 0 is zero.
uint32_t WriteSharedKeys(AreaResult& r, const TKavStdAreaRec& rec, int step)
{
    static const uint8_t zero[kKeyBytes] = {};
    for (int k = 0; k < kSharedKeyCount; ++k) {
        // A cleared key is written as zeros, not skipped, so that an update also erases what the
        // card held there. StdAreaRead relies on this when it derives the flags from the key
        // bytes.
        const uint8_t* key = rec.key.keyFlags[k] != 0 ? rec.key.keys[k] : zero;
        if (const CardCall c = CallKwt(proc::KavIcChangeKey, k, key); !c.ok) {
            return r.Card(step, c);
        }
    }
    return 0;
}

// The values of key slots 9..14 of a record.
void PersonalSlots(const TKavStdAreaRec& rec, uint8_t (&values)[6][kKeyBytes])
{
    // values[i] belongs to key slot 9 + i, and callers index by that rule: the operator ID,
    // values[3], goes to slot 12. The order here must not change without them.
    std::memcpy(values[0], rec.personalKeyB, kKeyBytes);
    std::memcpy(values[1], rec.personalKeyC, kKeyBytes);
    std::memcpy(values[2], rec.startupKey, kKeyBytes);
    TextKey(values[3], rec.operatorId);
    TextKey(values[4], rec.expiry);
    TextKey(values[5], rec.key.keyName);
}

// Changes four characters but writes the whole slot, so `names` must hold what the card has now,
// or the quarters of the other areas are overwritten. For n = 2 the quarter lands on characters 8
// to 11. It is copied by length and needs no terminating zero.
uint32_t WriteQuarter(AreaResult& r, StdNames& names, int n, const char* quarter, int step)
{
    std::memcpy(names[kQdvSlot] + 4 * n, quarter, 4);
    names[kQdvSlot][16] = '\0';
    if (const CardCall c = CallKwt(proc::KavIcSetAreaName, kQdvSlot, names[kQdvSlot]); !c.ok) {
        return r.Card(step, c);
    }
    return 0;
}

// The own checks of an issue or update before any call (steps 001..004).
// An empty new password is refused on an issue: a blank area would otherwise
// keep (or get) the factory password that every blank card carries.
uint32_t CheckWriteFields(AreaResult& r, const TKavStdAreaRec& rec)
{
    if (!LengthIn(rec.areaName, 1, 16)) {
        return r.Check(0x001, check::kAreaName);
    }
    if (!LengthIn(rec.operatorId, 1, 8)) {
        return r.Check(0x002, check::kOperatorId);
    }
    if (!PasswordLengthOk(rec.head.newIssuer)) {
        return r.Check(0x003, check::kNewIssuerLength);
    }
    if (!PasswordLengthOk(rec.head.owner)) {
        return r.Check(0x004, check::kOwnerLength);
    }
    return 0;
}

// Steps 003..00F of a delete: the issuer check with the password the area
// holds, then every key zero, the factory passwords, a free name and a free
// QDV quarter, as on a blank card.
uint32_t BlankStdArea(AreaResult& r, int n, StdNames& names, QByteArray& onArea)
{
    // `onArea` goes in as the password the area holds and is updated on the way, so after a
    // failure the caller still knows which password the area takes.
    if (uint32_t v = CheckStdIssuer(r, n, onArea.constData(), 0x003, 0x004)) {
        return v;
    }
    static const uint8_t zero[kKeyBytes] = {};
    for (int k = 0; k < kSharedKeyCount; ++k) {
        if (const CardCall c = CallKwt(proc::KavIcChangeKey, k, zero); !c.ok) {
            return r.Card(0x005, c);
        }
    }
    for (int k = 9; k <= 14; ++k) {
        if (const CardCall c = CallKwt(proc::KavIcChangeKey, k, zero); !c.ok) {
            // One step per slot: slot 9 reports 0x006 and slot 14 reports 0x00B.
            return r.Card(0x006 + (k - 9), c);
        }
    }
    const QByteArray issuer = FactoryIssuerPassword();
    const QByteArray owner = FactoryOwnerPassword();
    if (const CardCall c = CallKwt(proc::KavIcChangePassword, 1, issuer.constData()); !c.ok) {
        return r.Card(0x00C, c);
    }
    // Set right after the card accepted the change and before the next call can fail; a later
    // attempt with the old password would be refused.
    onArea = issuer;
    if (const CardCall c = CallKwt(proc::KavIcChangePassword, 0, owner.constData()); !c.ok) {
        return r.Card(0x00D, c);
    }
    // The name is freed after the keys and passwords. A delete that fails earlier therefore leaves
    // an area that ReadNamesOfIssued still takes for issued.
    if (const CardCall c = CallKwt(proc::KavIcSetAreaName, n, kFreeAreaName); !c.ok) {
        return r.Card(0x00E, c);
    }
    return WriteQuarter(r, names, n, "    ", 0x00F);
}

// Blanks a standard area that an issue left half-written: its names are read
// first, for the QDV-number slot that the blanking writes back.
BlankArea BlankHalfWrittenStd(int n)
{
    // Has no check that the area is issued, since an issue writes the name near its end and a
    // half-written area may still look free. `n` is captured by value because the returned
    // function outlives this call.
    return [n](AreaResult& r, QByteArray& onArea) -> uint32_t {
        StdNames names;
        if (const CardCall c = GetStdNames(names); !c.ok) {
            return r.Card(0x001, c);
        }
        return BlankStdArea(r, n, names, onArea);
    };
}

// The card steps of an issue from the passed issuer check on (009..013);
// `onArea` follows the area's issuer password.
uint32_t WriteIssuedStd(AreaResult& r, int n, const TKavStdAreaRec& rec, StdNames& names, QByteArray& onArea)
{
    // The order matters for an undo: the keys go first under the old password, then the passwords,
    // then the name, so an issue that breaks before the last two steps leaves the area's name
    // free.
    if (uint32_t v = WriteSharedKeys(r, rec, 0x009)) {
        return v;
    }
    uint8_t values[6][kKeyBytes];
    PersonalSlots(rec, values);
    for (int i = 0; i < 6; ++i) {
        if (const CardCall c = CallKwt(proc::KavIcChangeKey, 9 + i, values[i]); !c.ok) {
            // Slot 9 reports 0x00A and slot 14 reports 0x00F, just below the issuer password's
            // 0x010.
            return r.Card(0x00A + i, c);
        }
    }
    if (const CardCall c = CallKwt(proc::KavIcChangePassword, 1, rec.head.newIssuer); !c.ok) {
        return r.Card(0x010, c);
    }
    // From here an undo has to use the new issuer password; up to the line above it needs the old
    // one.
    onArea = FieldText(rec.head.newIssuer);
    if (const CardCall c = CallKwt(proc::KavIcChangePassword, 0, rec.head.owner); !c.ok) {
        return r.Card(0x011, c);
    }
    if (const CardCall c = CallKwt(proc::KavIcSetAreaName, n, rec.areaName); !c.ok) {
        return r.Card(0x012, c);
    }
    return WriteQuarter(r, names, n, rec.qdvNo, 0x013);
}

}  // namespace

bool SameNameIgnoringAsciiCase(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto x = uint8_t(a[i]);
        const auto y = uint8_t(b[i]);
        // These are the lead-byte ranges of code page 932. A trail byte can have the value of an
        // ASCII letter: 83 41 and 83 61 are different characters, though 41 and 61 alone would
        // fold to the same letter. So the pair is compared exactly and skipped as a unit. A lead
        // byte with nothing after it counts as unequal.
        const bool lead = (x >= 0x81 && x <= 0x9F) || (x >= 0xE0 && x <= 0xFC);
        if (lead) {
            if (x != y || i + 1 >= a.size() || a[i + 1] != b[i + 1]) {
                return false;
            }
            ++i;
            continue;
        }
        const auto fold = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; };
        if (fold(x) != fold(y)) {
            return false;
        }
    }
    return true;
}

uint32_t StdAreaIssue(int n, const TKavStdAreaRec& record)
{
    return GuardArea(loc::kStdIssue, [&](AreaResult& r) -> uint32_t {
        // A private copy, so the fields checked now are the ones written later.
        const TKavStdAreaRec rec = record;
        if (uint32_t v = CheckWriteFields(r, rec)) {
            return v;
        }
        // Comes before the names are read: finishing an earlier broken issue can blank this area,
        // which changes its name and its QDV quarter.
        if (uint32_t v = FinishHalfWritten(n, loc::kStdIssue, BlankHalfWrittenStd(n))) {
            return v;
        }
        StdNames names;
        if (const CardCall c = GetStdNames(names); !c.ok) {
            return r.Card(0x005, c);
        }
        if (!IsFreeAreaName(names[n])) {
            return r.Check(0x006, check::kIssued);
        }
        if (uint32_t v = CheckStdIssuer(r, n, rec.head.currentIssuer, 0x007, 0x008)) {
            return v;
        }
        // No password has been changed yet, so the area still answers to the one just checked.
        QByteArray onArea = FieldText(rec.head.currentIssuer);
        if (uint32_t v = WriteIssuedStd(r, n, rec, names, onArea)) {
            // The undo reports into its own result `u` and is handed `v`, the error of the issue.
            // It reuses the names read at step 0x005, whose other QDV quarters are still the
            // card's.
            return UndoFailedIssue(n, loc::kStdIssue, v, onArea, [n, &names](AreaResult& u, QByteArray& holds) {
                return BlankStdArea(u, n, names, holds);
            });
        }
        // Reached after the last card step, so a failed issue does not set the bit.
        SetIssuedBit(n, true);
        return 0;
    });
}

uint32_t StdAreaUpdate(int n, const TKavStdAreaRec& record)
{
    return GuardArea(loc::kStdUpdate, [&](AreaResult& r) -> uint32_t {
        const TKavStdAreaRec rec = record;
        if (!LengthIn(rec.areaName, 1, 16)) {
            return r.Check(0x001, check::kAreaName);
        }
        if (!LengthIn(rec.operatorId, 1, 8)) {
            return r.Check(0x002, check::kOperatorId);
        }
        // An empty new password leaves that password as it is.
        const bool newIssuer = !FieldEmpty(rec.head.newIssuer);
        const bool newOwner = !FieldEmpty(rec.head.owner);
        if (newIssuer && !PasswordLengthOk(rec.head.newIssuer)) {
            return r.Check(0x003, check::kNewIssuerLength);
        }
        if (newOwner && !PasswordLengthOk(rec.head.owner)) {
            return r.Check(0x004, check::kOwnerLength);
        }
        StdNames names;
        if (uint32_t v = ReadNamesOfIssued(r, n, names, 0x005)) {
            return v;
        }
        // Whatever the reason of the failure, it is reported as the card of another QDV. The check
        // stands before the issuer check, so a mismatch ends the update with no password tried.
        if (!CallKwt(proc::KavIcCheckEntryPin, n, rec.startupKey).ok) {
            return r.Check(0x007, check::kOtherQdv);
        }
        if (uint32_t v = CheckStdIssuer(r, n, rec.head.currentIssuer, 0x008, 0x009)) {
            return v;
        }
        if (uint32_t v = WriteSharedKeys(r, rec, 0x00A)) {
            return v;
        }
        uint8_t values[6][kKeyBytes];
        PersonalSlots(rec, values);
        // Slot 11, the start-up key value, keeps what the issue wrote.
        static const int keySlots[5] = {9, 10, 12, 13, 14};
        for (int i = 0; i < 5; ++i) {
            // The step follows the position in the list and the value follows the slot: slot 12 is
            // entry 2, so it reports 0x00D and takes values[3].
            if (const CardCall c = CallKwt(proc::KavIcChangeKey, keySlots[i], values[keySlots[i] - 9]); !c.ok) {
                return r.Card(0x00B + i, c);
            }
        }
        if (newIssuer) {
            if (const CardCall c = CallKwt(proc::KavIcChangePassword, 1, rec.head.newIssuer); !c.ok) {
                return r.Card(0x010, c);
            }
        }
        if (newOwner) {
            if (const CardCall c = CallKwt(proc::KavIcChangePassword, 0, rec.head.owner); !c.ok) {
                return r.Card(0x011, c);
            }
        }
        // A change of ASCII case alone, such as "Sales" to "SALES", leaves the name on the card as
        // it is.
        if (!SameNameIgnoringAsciiCase(FieldText(names[n]), FieldText(rec.areaName))) {
            if (const CardCall c = CallKwt(proc::KavIcSetAreaName, n, rec.areaName); !c.ok) {
                return r.Card(0x012, c);
            }
        }
        return 0;
    });
}

uint32_t StdAreaDelete(int n, const TKavDeleteRec& record)
{
    return GuardArea(loc::kStdDelete, [&](AreaResult& r) -> uint32_t {
        const TKavDeleteRec rec = record;
        // Two ways to blank are handed over: one for an area left half-written, which skips the
        // issued check, and one for a normal delete, which makes it and reports into `r`.
        const uint32_t v = DeleteArea(n, loc::kStdDelete, FieldText(rec.currentIssuer), BlankHalfWrittenStd(n),
                                      [&r, n](QByteArray& onArea) -> uint32_t {
                                          StdNames names;
                                          if (uint32_t v = ReadNamesOfIssued(r, n, names, 0x001)) {
                                              return v;
                                          }
                                          return BlankStdArea(r, n, names, onArea);
                                      });
        // Cleared on full success, so a delete that stopped halfway still counts as issued.
        if (v == 0) {
            SetIssuedBit(n, false);
        }
        return v;
    });
}

uint32_t StdAreaChangePassword(int n, const TKavAreaPassHead& head, bool changeIssuer, bool changeOwner)
{
    return GuardArea(loc::kStdChange, [&](AreaResult& r) -> uint32_t {
        const TKavAreaPassHead h = head;
        StdNames names;
        if (uint32_t v = ReadNamesOfIssued(r, n, names, 0x001)) {
            return v;
        }
        // Steps 0x001 and 0x002 are used up by the name check, and the issuer check has 0x007 and
        // 0x008, so the shared steps get their numbers on either side of it.
        return ChangePasswordSteps(
            r, h, changeIssuer, changeOwner, 0x003, 0x009,
            [&] { return CheckStdIssuer(r, n, h.currentIssuer, 0x007, 0x008); },
            [](int kind, const char* password) { return CallKwt(proc::KavIcChangePassword, kind, password); });
    });
}

uint32_t StdAreaRead(int n, TKavStdAreaRec& record)
{
    return GuardArea(loc::kStdRead, [&](AreaResult& r) -> uint32_t {
        // Works on the caller's record itself, not on a copy, since the results go into it.
        if (uint32_t v = CheckReadFields(r, record.head)) {
            return v;
        }
        if (uint32_t v = CheckStdIssuer(r, n, record.head.currentIssuer, 0x004, 0x005)) {
            return v;
        }
        // Writes to the card: under the passed issuer check the owner password is set to the one
        // in the record and then checked, before the data is asked for.
        if (const CardCall c = CallKwt(proc::KavIcChangePassword, 0, record.head.owner); !c.ok) {
            return r.Card(0x006, c);
        }
        if (const CardCall c = CallKwt(proc::KavIcCheckPassword, n, 0, record.head.owner); !c.ok) {
            return r.Card(0x007, c);
        }
        char operatorId[9] = {};
        uint8_t keys[kSharedKeyCount * kKeyBytes] = {};
        // Personal key C comes before B in this call, the reverse of their order in PersonalSlots.
        const CardCall c =
            CallKwt(proc::KavIcGetUserInfoEx, n, record.areaName, record.qdvNo, operatorId, record.expiry,
                    record.key.keyName, keys, record.personalKeyC, record.personalKeyB, record.startupKey);
        if (!c.ok) {
            return r.Card(0x008, c);
        }
        // The operator ID is read into a buffer of its own, as blanks around it have to be trimmed
        // before it goes into the field.
        SetField(record.operatorId, TrimBlanks(FieldText(operatorId)));
        std::memcpy(record.key.keys, keys, sizeof keys);
        for (int k = 0; k < kSharedKeyCount; ++k) {
            const bool any =
                std::any_of(keys + k * kKeyBytes, keys + (k + 1) * kKeyBytes, [](uint8_t b) { return b != 0; });
            // The flag is worked out from the bytes: key 2 lies at bytes 16 to 23, and one nonzero
            // byte there sets it. A key that was issued with its flag set but with zero bytes
            // therefore reads back as cleared.
            record.key.keyFlags[k] = any ? kFlagSet : kFlagClear;
        }
        return 0;
    });
}

uint32_t StdAreaGetNames(char (&names)[5][kAreaNameField])
{
    // Needs no password and takes no area number, so it runs without GuardArea and sets up its
    // result itself.
    AreaResult r(loc::kStdNames);
    if (const CardCall c = GetStdNames(names); !c.ok) {
        return r.Card(0x001, c);
    }
    return 0;
}

uint32_t StdAreaCheckPassword(int n, const TKavAreaPassHead& head)
{
    return GuardArea(loc::kStdCheck, [&](AreaResult& r) -> uint32_t {
        const TKavAreaPassHead h = head;
        // The issuer check starts at 0x002, which leaves 0x001 to the shared steps.
        return CheckPasswordSteps(r, h, [&] { return CheckStdIssuer(r, n, h.currentIssuer, 0x002, 0x003); });
    });
}

}  // namespace kav
