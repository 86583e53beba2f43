/*
 * Issues, updates, reads, deletes and checks the logon area in two record formats, 40 and 50. The
 * public functions for each format pass to shared templates, and Format picks the library call and
 * version text for the record type. A write sends passwords, data, two option bytes and a date
 * block in one library call, whereas a read checks the issuer, sets and checks the owner password
 * and then unpacks the same option bytes and date. The packing functions and the read therefore
 * have to agree bit for bit. Delete blanks the area through the half-written handling, with
 * BlankLogonArea as both the delete and the retry.
 */
#include "card/areas/kav_key_logon.h"

#include "card/areas/kav_area_common.h"
#include "card/areas/kav_area_undo.h"
#include "core/binding/kav_lib.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kav {
namespace {

constexpr int kArea = AreaLogon;

// The issuer check: a refusal is logged; the locking statuses mark the area locked.
uint32_t CheckIssuer(AreaResult& r, const char* password, int step)
{
    // There is no mark step as for the extension areas: a locking status is passed on as a flag
    // and no name is written.
    if (const CardCall c = Call32(proc::KavIcWnxCheckPassword, 1, password); !c.ok) {
        return RefuseIssuer(r, kArea, c, step, IsLockingStatus(c.code));
    }
    return 0;
}

// A refused write: logged for the password statuses, locked for the locking ones.
uint32_t WriteFailed(AreaResult& r, const CardCall& call, int step)
{
    const uint32_t s = call.code;
    // The write call carries the issuer password, so its failure can be a refused password. Any
    // status from 0x63C0 to 0x63CF counts as one, as 0x63C5 does; other codes are reported as
    // plain card errors.
    if (s == kStatusPasswordError || (s >= 0x63C0 && s <= 0x63CF) || s == kStatusLocked) {
        return RefuseIssuer(r, kArea, call, step, IsLockingStatus(s));
    }
    return r.Card(step, call);
}

// Left undefined on purpose for the language: a record type without a specialisation fails to
// compile instead of choosing a wrong call.
template <typename Rec>
struct Format;

template <>
struct Format<TKavLogonAreaRec40> {
    static constexpr const char* kVersion = "40";
    static constexpr bool kIs50 = false;
    static auto Write() { return proc::KavIcWnxWriteUserInformationEx4; }
    static auto Read() { return proc::KavIcWnxGetUserInformationEx4; }
};

template <>
struct Format<TKavLogonAreaRec50> {
    static constexpr const char* kVersion = "50";
    static constexpr bool kIs50 = true;
    static auto Write() { return proc::KavIcWnxWriteUserInformationEx5; }
    static auto Read() { return proc::KavIcWnxGetUserInformationEx5; }
};

template <typename Rec>
CardCall WriteRecord(const Rec& rec)
{
    uint8_t dateBlock[4] = {};
    // Packed before the call, so a date that is not eight digits throws and nothing is sent to the
    // card.
    if (!LogonDateBlock(rec.tail.pwChange.changeDate, dateBlock)) {
        throw std::invalid_argument("change date");
    }
    const char version[3] = {Format<Rec>::kVersion[0], Format<Rec>::kVersion[1], '\0'};
    return Call32(Format<Rec>::Write(), rec.head.currentIssuer, rec.head.owner, rec.head.newIssuer, version,
                  LogonOptionA(rec.tail), rec.userName, rec.winPassword, rec.domain, rec.groupText, rec.expiry,
                  rec.tail.alias, rec.tail.startupKey, dateBlock, LogonOptionB(rec.tail));
}

template <typename Rec>
uint32_t Issue(const Rec& record)
{
    return GuardArea(loc::kLogonIssue, [&](AreaResult& r) -> uint32_t {
        const Rec rec = record;
        // This area is checked against the known issued state; there is no name to read from the
        // card as for an extension area.
        if (KnownCardIssued(kArea)) {
            return r.Check(0x001, check::kIssued);
        }
        if (const CardCall c = WriteRecord(rec); !c.ok) {
            return WriteFailed(r, c, 0x002);
        }
        SetIssuedBit(kArea, true);
        return 0;
    });
}

template <typename Rec>
uint32_t Update(const Rec& record)
{
    return GuardArea(loc::kLogonUpdate, [&](AreaResult& r) -> uint32_t {
        Rec rec = record;
        // Without a new issuer password the current one stays.
        if (FieldEmpty(rec.head.newIssuer)) {
            // Done before the length check, so a current password of a bad length is refused here
            // too, as step 0x001. The change is made in the copy, and the caller's record stays as
            // it was.
            std::memcpy(rec.head.newIssuer, rec.head.currentIssuer, kPasswordField);
        }
        if (!PasswordLengthOk(rec.head.newIssuer)) {
            return r.Check(0x001, check::kNewIssuerLength);
        }
        if (FieldEmpty(rec.head.owner)) {
            return r.Check(0x002, check::kOwnerLength);
        }
        if (!PasswordLengthOk(rec.head.owner)) {
            return r.Check(0x003, check::kOwnerLength);
        }
        if (const CardCall c = WriteRecord(rec); !c.ok) {
            return WriteFailed(r, c, 0x004);
        }
        return 0;
    });
}

// The version text that a format-50 read reports for the card's area version.
const char* VersionText(const uint8_t (&v)[2])
{
    struct Known {
        uint8_t a, b;
        const char* text;
    };
    // Both bytes must match: {1, 1} gives "11", while {1, 0} is unknown and gives nullptr.
    static const Known known[] = {{1, 1, "11"}, {2, 0, "20"}, {3, 0, "30"}, {4, 0, "40"}, {5, 0, "50"}};
    for (const Known& k : known) {
        if (v[0] == k.a && v[1] == k.b) {
            return k.text;
        }
    }
    return nullptr;
}

template <typename Rec>
uint32_t Read(Rec& rec)
{
    return GuardArea(loc::kLogonRead, [&](AreaResult& r) -> uint32_t {
        if (uint32_t v = CheckReadFields(r, rec.head)) {
            return v;
        }
        if (uint32_t v = CheckIssuer(r, rec.head.currentIssuer, 0x004)) {
            return v;
        }
        // As in the extension read, this changes the card: the owner password is set from the
        // record so that the check after it can pass.
        if (const CardCall c = Call32(proc::KavIcWnxChangePassword, 0, rec.head.currentIssuer, rec.head.owner); !c.ok) {
            return r.Card(0x005, c);
        }
        if (const CardCall c = Call32(proc::KavIcWnxCheckPassword, 0, rec.head.owner); !c.ok) {
            return r.Card(0x006, c);
        }
        uint8_t optionA = 0;
        uint8_t optionB = 0;
        uint8_t dateBlock[4] = {};
        uint8_t version[2] = {};
        int32_t status = 0;
        const auto read = Format<Rec>::Read();
        // The function is called directly and not through Call32, so an entry that is not bound
        // has to be caught here.
        if (read == nullptr) {
            return r.Card(0x007, kStatusNotBound);
        }
        const int32_t returned =
            read(rec.userName, rec.winPassword, rec.domain, rec.groupText, &optionA, rec.tail.startupKey,
                 rec.tail.alias, rec.expiry, dateBlock, &optionB, version, &status);
        // The call reports in two places, and the status argument wins: status 0 with a return
        // value of 5 becomes 5, but status 1 stays 1 whatever was returned.
        if (status == 0 && returned != 0) {
            status = returned;
        }
        const bool v40 = version[0] == 4 && version[1] == 0;
        const bool v50 = version[0] == 5 && version[1] == 0;
        if (status == 1) {
            // Status 1 is split by the version bytes. A format-40 read of {5, 0} reports another
            // version at step 0x009; {4, 0}, an unknown pair or a format-50 read reports not
            // issued at step 0x008.
            if (!Format<Rec>::kIs50 && VersionText(version) != nullptr && !v40) {
                return r.Check(0x009, check::kLogonOtherVersion);
            }
            return r.Check(0x008, check::kLogonNotIssued);
        }
        if (status != 0) {
            return r.Card(0x007, uint32_t(status));
        }
        if constexpr (Format<Rec>::kIs50) {
            if (const char* text = VersionText(version)) {
                SetField(rec.version, text);
            }
        }
        // Bits 0x08 and 0x02 are inverted, set when the function is off, and 0x04 is direct. An
        // option byte of 0x04 thus means all three are on, and 0x0A all three off. LogonOptionA
        // must stay the exact reverse.
        rec.tail.function1 = (optionA & 0x08) == 0 ? kFlagSet : kFlagClear;
        rec.tail.function2 = (optionA & 0x04) != 0 ? kFlagSet : kFlagClear;
        rec.tail.function4 = (optionA & 0x02) == 0 ? kFlagSet : kFlagClear;
        // A format-50 read also takes these fields from a version 4.0 area. For other versions
        // they keep what the caller had in them.
        if (v40 || (Format<Rec>::kIs50 && v50)) {
            char date[16] = {};
            // Turns {20, 24, 3, 31} back into "20240331"; the two-digit minimum keeps the zero of
            // the 3. Even four three-digit bytes fit the buffer.
            std::snprintf(date, sizeof date, "%.2d%.2d%.2d%.2d", dateBlock[0], dateBlock[1], dateBlock[2],
                          dateBlock[3]);
            SetField(rec.tail.pwChange.changeDate, date);
            rec.tail.pwChange.userAreaFlag = (optionB & 0x01) != 0 ? kFlagSet : kFlagClear;
        }
        return 0;
    });
}

}  // namespace

uint8_t LogonOptionA(const TKavLogonTail& tail)
{
    uint8_t a = 0;
    if (tail.function4 == 0) {
        a |= 0x02;
    }
    if (tail.function2 != 0) {
        a |= 0x04;
    }
    if (tail.function1 == 0) {
        a |= 0x08;
    }
    // The reserved flags fill the upper half of the byte, from 0x10 for index 0 to 0x80 for index
    // 3. Bit 0x01 stays clear.
    for (int i = 0; i < 4; ++i) {
        if (tail.reservedA[i] != 0) {
            a |= uint8_t(0x10 << i);
        }
    }
    return a;
}

uint8_t LogonOptionB(const TKavLogonTail& tail)
{
    uint8_t b = tail.pwChange.userAreaFlag != 0 ? 0x01 : 0x00;
    // Seven reserved flags take the bits above the user-area flag, from 0x02 up to 0x80 for index
    // 6.
    for (int i = 0; i < 7; ++i) {
        if (tail.pwChange.reserved[i] != 0) {
            b |= uint8_t(0x02 << i);
        }
    }
    return b;
}

bool LogonDateBlock(const char (&changeDate)[9], uint8_t (&block)[4])
{
    // Each pair of digits becomes one plain binary byte: "20240331" gives {20, 24, 3, 31}. An
    // empty text fails at its first character. On false, earlier groups may already be in the
    // block.
    for (int g = 0; g < 4; ++g) {
        const char hi = changeDate[2 * g];
        const char lo = changeDate[2 * g + 1];
        if (hi < '0' || hi > '9' || lo < '0' || lo > '9') {
            return false;
        }
        block[g] = uint8_t((hi - '0') * 10 + (lo - '0'));
    }
    return true;
}

uint32_t LogonAreaIssue40(const TKavLogonAreaRec40& record)
{
    return Issue(record);
}

uint32_t LogonAreaIssue50(const TKavLogonAreaRec50& record)
{
    return Issue(record);
}

uint32_t LogonAreaUpdate40(const TKavLogonAreaRec40& record)
{
    return Update(record);
}

uint32_t LogonAreaUpdate50(const TKavLogonAreaRec50& record)
{
    return Update(record);
}

uint32_t LogonAreaRead40(TKavLogonAreaRec40& record)
{
    return Read(record);
}

uint32_t LogonAreaRead50(TKavLogonAreaRec50& record)
{
    return Read(record);
}

namespace {

// Blanks the logon area from the issuer password it holds (`onArea`, which
// follows the area's issuer password).
uint32_t BlankLogonArea(AreaResult& r, QByteArray& onArea)
{
    const QByteArray issuer = FactoryIssuerPassword();
    const QByteArray owner = FactoryOwnerPassword();
    if (uint32_t v = CheckIssuer(r, onArea.constData(), 0x001)) {
        return v;
    }
    // Both changes present the password still on the area, so the owner goes first; after the
    // issuer change `onArea` is moved to the factory password for a later retry.
    if (const CardCall c = Call32(proc::KavIcWnxChangePassword, 0, onArea.constData(), owner.constData()); !c.ok) {
        return r.Card(0x002, c);
    }
    if (const CardCall c = Call32(proc::KavIcWnxChangePassword, 1, onArea.constData(), issuer.constData()); !c.ok) {
        return r.Card(0x003, c);
    }
    onArea = issuer;
    if (const CardCall c = Call32(proc::KavIcWnxCheckPassword, 0, owner.constData()); !c.ok) {
        return r.Card(0x004, c);
    }
    static const uint8_t zero[128] = {};
    if (const CardCall c = Call32(proc::KavIcWnxSetData, zero); !c.ok) {
        return r.Card(0x005, c);
    }
    return 0;
}

}  // namespace

uint32_t LogonAreaDelete(const TKavDeleteRec& record)
{
    return GuardArea(loc::kLogonDelete, [&](AreaResult& r) -> uint32_t {
        const TKavDeleteRec rec = record;
        // The delete itself reports through this function's result, while a retry by DeleteArea
        // runs the same steps under a result of its own. A remembered area goes straight to the
        // blanking with its recorded password.
        const uint32_t v = DeleteArea(kArea, loc::kLogonDelete, FieldText(rec.currentIssuer), BlankLogonArea,
                                      [&r](QByteArray& onArea) { return BlankLogonArea(r, onArea); });
        // The issued bit is cleared also when the delete stopped but the retry made the area
        // blank, as DeleteArea returns 0 then.
        if (v == 0) {
            SetIssuedBit(kArea, false);
        }
        return v;
    });
}

uint32_t LogonAreaChangePassword(const TKavAreaPassHead& head, bool changeIssuer, bool changeOwner)
{
    return GuardArea(loc::kLogonChange, [&](AreaResult& r) -> uint32_t {
        const TKavAreaPassHead h = head;
        return ChangePasswordSteps(
            r, h, changeIssuer, changeOwner, 0x001, 0x006, [&] { return CheckIssuer(r, h.currentIssuer, 0x005); },
            [&](int kind, const char* password) {
                return Call32(proc::KavIcWnxChangePassword, kind, h.currentIssuer, password);
            });
    });
}

uint32_t LogonAreaCheckPassword(const TKavAreaPassHead& head)
{
    return GuardArea(loc::kLogonCheck, [&](AreaResult& r) -> uint32_t {
        const TKavAreaPassHead h = head;
        return CheckPasswordSteps(r, h, [&] { return CheckIssuer(r, h.currentIssuer, 0x002); });
    });
}

}  // namespace kav
