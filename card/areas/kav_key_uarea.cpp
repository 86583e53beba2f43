/*
 * Issues, updates, deletes and reads the user area: two passwords and three data blocks, reached
 * through the library's Yrt calls. Each password change has to name the current issuer password,
 * so the owner password is changed before the issuer password. The data blocks are read or written
 * after a check of the owner password. Unlike the standard areas there is no name on the card to
 * read here, so an issue asks KnownCardIssued whether the area is taken, and issue and delete
 * maintain the issued bit.
 */
#include "card/areas/kav_key_uarea.h"

#include "card/areas/kav_area_common.h"
#include "card/areas/kav_area_undo.h"
#include "core/binding/kav_lib.h"

namespace kav {
namespace {

constexpr int kUAreaArea = AreaUArea;

// The issuer check: a refusal is logged; the locking statuses mark the area locked.
uint32_t CheckUAreaIssuer(AreaResult& r, const char* password, int step)
{
    if (const CardCall c = Call32(proc::KavIcYrtCheckPassword, 1, password); !c.ok) {
        // No locked name is written to the card here; whether the status is a locking one is
        // passed on as a flag instead.
        return RefuseIssuer(r, kUAreaArea, c, step, IsLockingStatus(c.code));
    }
    return 0;
}

// Kind 0 changes the owner password and kind 1 the issuer password. `current` is the issuer
// password in both cases, also when the owner's is changed.
uint32_t ChangePassword(AreaResult& r, int kind, const char* current, const char* password, int step)
{
    if (const CardCall c = Call32(proc::KavIcYrtChangePassword, kind, current, password); !c.ok) {
        return r.Card(step, c);
    }
    return 0;
}

// Steps 001..007 of a delete: the issuer check with the password the area
// holds, then the factory passwords and three zero blocks, as on a blank card.
uint32_t BlankUserArea(AreaResult& r, QByteArray& onArea)
{
    const QByteArray issuer = FactoryIssuerPassword();
    const QByteArray owner = FactoryOwnerPassword();
    if (uint32_t v = CheckUAreaIssuer(r, onArea.constData(), 0x001)) {
        return v;
    }
    // The owner password goes first because both changes are made with the issuer password in
    // `onArea`; after the next step that one is no longer valid.
    if (uint32_t v = ChangePassword(r, 0, onArea.constData(), owner.constData(), 0x002)) {
        return v;
    }
    if (uint32_t v = ChangePassword(r, 1, onArea.constData(), issuer.constData(), 0x003)) {
        return v;
    }
    // Follows the card at once, so if a later step fails the caller's next attempt starts with the
    // factory password.
    onArea = issuer;
    // The owner password just set is presented before the blocks are written. The issuer check
    // above does not take its place.
    if (const CardCall c = Call32(proc::KavIcYrtCheckPassword, 0, owner.constData()); !c.ok) {
        return r.Card(0x004, c);
    }
    static const uint8_t zero[kUserAreaBlock] = {};
    for (int block = 0; block < 3; ++block) {
        if (const CardCall c = Call32(proc::KavIcYrtSetUserData, block, zero); !c.ok) {
            // Block 0 reports 0x005 and block 2 reports 0x007.
            return r.Card(0x005 + block, c);
        }
    }
    return 0;
}

// The card steps of an issue from the passed issuer check on (003..008);
// `onArea` follows the area's issuer password.
uint32_t WriteIssuedUserArea(AreaResult& r, const TKavUserAreaRec& rec, QByteArray& onArea)
{
    // Owner before issuer, as in BlankUserArea: both calls name the old issuer password, which the
    // second one replaces.
    if (uint32_t v = ChangePassword(r, 0, rec.head.currentIssuer, rec.head.owner, 0x003)) {
        return v;
    }
    if (uint32_t v = ChangePassword(r, 1, rec.head.currentIssuer, rec.head.newIssuer, 0x004)) {
        return v;
    }
    // An undo after this point must present the new issuer password; a failure in the two changes
    // above leaves the old one in `onArea`.
    onArea = FieldText(rec.head.newIssuer);
    if (const CardCall c = Call32(proc::KavIcYrtCheckPassword, 0, rec.head.owner); !c.ok) {
        return r.Card(0x005, c);
    }
    for (int block = 0; block < 3; ++block) {
        if (const CardCall c = Call32(proc::KavIcYrtSetUserData, block, rec.blocks[block]); !c.ok) {
            // Blocks 0 to 2 report 0x006 to 0x008, so the step tells how many blocks were written
            // before the failure.
            return r.Card(0x006 + block, c);
        }
    }
    return 0;
}

}  // namespace

uint32_t UserAreaIssue(const TKavUserAreaRec& record)
{
    return GuardArea(loc::kUAreaIssue, [&](AreaResult& r) -> uint32_t {
        const TKavUserAreaRec rec = record;
        // Has to come before the issued check, since blanking the remains of an earlier issue can
        // change the answer. BlankUserArea fits here directly because it needs no names read
        // beforehand.
        if (uint32_t v = FinishHalfWritten(kUAreaArea, loc::kUAreaIssue, BlankUserArea)) {
            return v;
        }
        if (KnownCardIssued(kUAreaArea)) {
            return r.Check(0x001, check::kIssued);
        }
        if (uint32_t v = CheckUAreaIssuer(r, rec.head.currentIssuer, 0x002)) {
            return v;
        }
        QByteArray onArea = FieldText(rec.head.currentIssuer);
        if (uint32_t v = WriteIssuedUserArea(r, rec, onArea)) {
            // The undo starts from the password that `onArea` holds now, which is the old or the
            // new one depending on how far the issue got.
            return UndoFailedIssue(kUAreaArea, loc::kUAreaIssue, v, onArea, BlankUserArea);
        }
        SetIssuedBit(kUAreaArea, true);
        return 0;
    });
}

uint32_t UserAreaUpdate(const TKavUserAreaRec& record)
{
    return GuardArea(loc::kUAreaUpdate, [&](AreaResult& r) -> uint32_t {
        const TKavUserAreaRec rec = record;
        // An empty new password leaves that password as it is; the data blocks are never rewritten.
        const bool newIssuer = !FieldEmpty(rec.head.newIssuer);
        const bool newOwner = !FieldEmpty(rec.head.owner);
        if (newIssuer && !PasswordLengthOk(rec.head.newIssuer)) {
            return r.Check(0x001, check::kNewIssuerLength);
        }
        if (newOwner && !PasswordLengthOk(rec.head.owner)) {
            return r.Check(0x002, check::kOwnerLength);
        }
        if (uint32_t v = CheckUAreaIssuer(r, rec.head.currentIssuer, 0x003)) {
            return v;
        }
        // The owner's change stays ahead of the issuer's, because both name currentIssuer and the
        // issuer's change makes it invalid.
        if (newOwner) {
            if (uint32_t v = ChangePassword(r, 0, rec.head.currentIssuer, rec.head.owner, 0x004)) {
                return v;
            }
        }
        if (newIssuer) {
            if (uint32_t v = ChangePassword(r, 1, rec.head.currentIssuer, rec.head.newIssuer, 0x005)) {
                return v;
            }
        }
        return 0;
    });
}

uint32_t UserAreaDelete(const TKavDeleteRec& record)
{
    return GuardArea(loc::kUAreaDelete, [&](AreaResult& r) -> uint32_t {
        const TKavDeleteRec rec = record;
        // The same routine serves a half-written area and a normal delete; the second use just
        // binds it to this call's result `r`.
        const uint32_t v = DeleteArea(kUAreaArea, loc::kUAreaDelete, FieldText(rec.currentIssuer), BlankUserArea,
                                      [&r](QByteArray& onArea) { return BlankUserArea(r, onArea); });
        // A delete that failed partway keeps the bit, so the area goes on counting as issued.
        if (v == 0) {
            SetIssuedBit(kUAreaArea, false);
        }
        return v;
    });
}

uint32_t UserAreaChangePassword(const TKavAreaPassHead& head, bool changeIssuer, bool changeOwner)
{
    return GuardArea(loc::kUAreaChange, [&](AreaResult& r) -> uint32_t {
        const TKavAreaPassHead h = head;
        // The issuer check has step 0x005, between the two numbers given to the shared steps.
        return ChangePasswordSteps(
            r, h, changeIssuer, changeOwner, 0x001, 0x006, [&] { return CheckUAreaIssuer(r, h.currentIssuer, 0x005); },
            [&](int kind, const char* password) {
                // The issuer password is handed over for either kind, where the standard areas
                // pass the new password alone.
                return Call32(proc::KavIcYrtChangePassword, kind, h.currentIssuer, password);
            });
    });
}

uint32_t UserAreaRead(TKavUserAreaRec& record)
{
    return GuardArea(loc::kUAreaRead, [&](AreaResult& r) -> uint32_t {
        if (uint32_t v = CheckReadFields(r, record.head)) {
            return v;
        }
        if (uint32_t v = CheckUAreaIssuer(r, record.head.currentIssuer, 0x004)) {
            return v;
        }
        // Reading also writes: the owner password is set to the one in the record, so that the
        // check below and the block reads can follow.
        if (uint32_t v = ChangePassword(r, 0, record.head.currentIssuer, record.head.owner, 0x005)) {
            return v;
        }
        if (const CardCall c = Call32(proc::KavIcYrtCheckPassword, 0, record.head.owner); !c.ok) {
            return r.Card(0x006, c);
        }
        for (int block = 0; block < 3; ++block) {
            if (const CardCall c = Call32(proc::KavIcYrtGetUserData, block, record.blocks[block]); !c.ok) {
                // Blocks 0 to 2 report 0x007 to 0x009. Blocks read before a failure are already in
                // the caller's record.
                return r.Card(0x007 + block, c);
            }
        }
        return 0;
    });
}

uint32_t UserAreaCheckPassword(const TKavAreaPassHead& head)
{
    return GuardArea(loc::kUAreaCheck, [&](AreaResult& r) -> uint32_t {
        const TKavAreaPassHead h = head;
        // Step 0x001 is left to the shared steps; the issuer check needs one number here, as it
        // has no separate marking step.
        return CheckPasswordSteps(r, h, [&] { return CheckUAreaIssuer(r, h.currentIssuer, 0x002); });
    });
}

}  // namespace kav
