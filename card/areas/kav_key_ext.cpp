/*
 * Runs the issue, update, delete, password change, read and check of the three extension areas as
 * numbered card steps, where the step number in the result tells which call or check failed. Issue
 * and update share the field checks and WriteData; issue alone requires a free name, writes the
 * name last and has a failed write undone. Delete and undo share BlankExtArea. Both WriteData and
 * BlankExtArea keep `onArea` equal to the issuer password on the card, which the undo code needs
 * to reach a half-written area again. In the password calls, kind 1 is the issuer and kind 0 the
 * owner.
 */
#include "card/areas/kav_key_ext.h"

#include "card/areas/kav_area_common.h"
#include "card/areas/kav_area_undo.h"
#include "core/binding/kav_lib.h"

#include <cstring>

namespace kav {
namespace {

using Names = char[3][kAreaNameField];

// Maps n = 0..2 to the area number used for the issued bits and the half-written records; the card
// calls take n itself.
int AreaOf(int n)
{
    return AreaExt1 + n;
}

CardCall GetNames(Names& names)
{
    // Cleared first, so a failed call leaves no old or uninitialised names behind. Names is an
    // array type, so its size covers all three fields.
    std::memset(names, 0, sizeof(Names));
    return Call32(proc::KavIcZbeGetAreaName, names[0], names[1], names[2]);
}

uint32_t CheckIssuer(AreaResult& r, int n, const char* password, int step, int markStep)
{
    // The helper gets two card calls, the issuer check and the renaming to the locked name, with a
    // separate step number for each.
    return CheckIssuerAndMark(
        r, AreaOf(n), step, markStep, [&] { return Call32(proc::KavIcZbeCheckPassword, n, 1, password); },
        [&] { return Call32(proc::KavIcZbeSetAreaName, n, kLockedAreaName); });
}

// The card's names, and the own check that area n is issued.
uint32_t ReadNamesOfIssued(AreaResult& r, int n, Names& names)
{
    if (const CardCall c = GetNames(names); !c.ok) {
        return r.Card(0x001, c);
    }
    if (IsFreeAreaName(names[n])) {
        return r.Check(0x002, check::kNotIssued);
    }
    return 0;
}

// Steps 001..007 of an issue and an update: the fields, then the card's names.
uint32_t CheckWriteFields(AreaResult& r, const TKavExtAreaRec& rec, Names& names)
{
    // The fields are checked before the card is touched. An empty field and a wrong length give
    // the same check code but different steps: an empty owner password stops at 0x005, one of a
    // bad length at 0x006.
    if (!LengthIn(rec.areaName, 1, 16)) {
        return r.Check(0x001, check::kAreaName);
    }
    if (!PasswordLengthOk(rec.head.currentIssuer)) {
        return r.Check(0x002, check::kIssuerLength);
    }
    if (FieldEmpty(rec.head.newIssuer)) {
        return r.Check(0x003, check::kNewIssuerLength);
    }
    if (!PasswordLengthOk(rec.head.newIssuer)) {
        return r.Check(0x004, check::kNewIssuerLength);
    }
    if (FieldEmpty(rec.head.owner)) {
        return r.Check(0x005, check::kOwnerLength);
    }
    if (!PasswordLengthOk(rec.head.owner)) {
        return r.Check(0x006, check::kOwnerLength);
    }
    if (const CardCall c = GetNames(names); !c.ok) {
        return r.Card(0x007, c);
    }
    return 0;
}

// Data1, Data2 (whole or in four blocks), the passwords and Data3, from
// firstStep on; `onArea` follows the area's issuer password.
uint32_t WriteData(AreaResult& r, int n, const TKavExtAreaRec& rec, int firstStep, QByteArray& onArea)
{
    // Both ways of writing Data2 must leave the same step for what follows. From firstStep 0x00B,
    // Data1 is 0x00B, the blocks are 0x00C to 0x00F and the loop ends at 0x010; the whole write
    // adds 4 and reports 0x010 itself. The increment after either makes the owner change 0x011,
    // the issuer change 0x012, the owner check 0x013 and Data3 0x014.
    int step = firstStep;
    if (const CardCall c = Call32(proc::KavIcZbeSetData1, rec.data1); !c.ok) {
        return r.Card(step, c);
    }
    ++step;
    if (rec.data2BlockFlag != 0) {
        for (int block = 0; block < 4; ++block, ++step) {
            const uint8_t* part = rec.data2 + block * kExtData2Block;
            if (const CardCall c = Call32(proc::KavIcZbeSetData2_Block, block, part); !c.ok) {
                return r.Card(step, c);
            }
        }
    } else {
        step += 4;
        if (const CardCall c = Call32(proc::KavIcZbeSetData2, rec.data2); !c.ok) {
            return r.Card(step, c);
        }
    }
    ++step;
    const char* current = rec.head.currentIssuer;
    // The owner password is set while the old issuer password is still valid, as both changes
    // present `current`. Swapping the two would make the second one present a password that no
    // longer holds.
    if (const CardCall c = Call32(proc::KavIcZbeChangePassword, n, 0, current, rec.head.owner); !c.ok) {
        return r.Card(step, c);
    }
    if (const CardCall c = Call32(proc::KavIcZbeChangePassword, n, 1, current, rec.head.newIssuer); !c.ok) {
        return r.Card(step + 1, c);
    }
    // Set directly after the change succeeds, so that a failure in the owner check or in Data3
    // hands the undo the new password and not the old one.
    onArea = FieldText(rec.head.newIssuer);
    // Data3 follows an owner check here, in the blanking and in the read; keep that order.
    if (const CardCall c = Call32(proc::KavIcZbeCheckPassword, n, 0, rec.head.owner); !c.ok) {
        return r.Card(step + 2, c);
    }
    if (const CardCall c = Call32(proc::KavIcZbeSetData3, rec.data3); !c.ok) {
        return r.Card(step + 3, c);
    }
    return 0;
}

// Steps 004..00C of a delete: the issuer check with the password the area
// holds, then zero data, the factory passwords and a free name, as on a
// blank card.
uint32_t BlankExtArea(AreaResult& r, int n, QByteArray& onArea)
{
    // When this check is refused, `onArea` is unchanged, which DeleteArea takes as the sign not to
    // try a second time.
    if (uint32_t v = CheckIssuer(r, n, onArea.constData(), 0x004, 0x005)) {
        return v;
    }
    // One zero buffer of Data2's size serves all three data writes.
    static const uint8_t zero[kExtData2] = {};
    const QByteArray issuer = FactoryIssuerPassword();
    const QByteArray owner = FactoryOwnerPassword();
    if (const CardCall c = Call32(proc::KavIcZbeSetData1, zero); !c.ok) {
        return r.Card(0x006, c);
    }
    if (const CardCall c = Call32(proc::KavIcZbeSetData2, zero); !c.ok) {
        return r.Card(0x007, c);
    }
    if (const CardCall c = Call32(proc::KavIcZbeChangePassword, n, 0, onArea.constData(), owner.constData()); !c.ok) {
        return r.Card(0x008, c);
    }
    if (const CardCall c = Call32(proc::KavIcZbeChangePassword, n, 1, onArea.constData(), issuer.constData());
        !c.ok) {
        return r.Card(0x009, c);
    }
    // From here on the area answers to the factory password; a retry after a later failure has to
    // start from it.
    onArea = issuer;
    if (const CardCall c = Call32(proc::KavIcZbeCheckPassword, n, 0, owner.constData()); !c.ok) {
        return r.Card(0x00A, c);
    }
    if (const CardCall c = Call32(proc::KavIcZbeSetData3, zero); !c.ok) {
        return r.Card(0x00B, c);
    }
    // The name is freed last, so a blanking that stops in steps 0x006 to 0x00B leaves the name as
    // it was.
    if (const CardCall c = Call32(proc::KavIcZbeSetAreaName, n, kFreeAreaName); !c.ok) {
        return r.Card(0x00C, c);
    }
    return 0;
}

// Binds n into the callback, because the undo code knows the area by its overall number alone.
BlankArea BlankHalfWrittenExt(int n)
{
    return [n](AreaResult& r, QByteArray& onArea) { return BlankExtArea(r, n, onArea); };
}

}  // namespace

uint32_t ExtAreaIssue(int n, const TKavExtAreaRec& record)
{
    return GuardArea(loc::kExtIssue, [&](AreaResult& r) -> uint32_t {
        const TKavExtAreaRec rec = record;
        Names names;
        if (uint32_t v = CheckWriteFields(r, rec, names)) {
            return v;
        }
        // Comes before the issuer check at step 0x009: a half-written area may hold a password
        // other than the one in the record, and checking that one first would be refused. Nothing
        // remembered gives 0 and the issue goes on.
        if (uint32_t v = FinishHalfWritten(AreaOf(n), loc::kExtIssue, BlankHalfWrittenExt(n))) {
            return v;
        }
        if (!IsFreeAreaName(names[n])) {
            return r.Check(0x008, check::kIssued);
        }
        if (uint32_t v = CheckIssuer(r, n, rec.head.currentIssuer, 0x009, 0x00A)) {
            return v;
        }
        // Once the issuer check has passed, a failure no longer returns directly but goes through
        // the undo below, which starts from this password.
        QByteArray onArea = FieldText(rec.head.currentIssuer);
        uint32_t v = WriteData(r, n, rec, 0x00B, onArea);
        if (v == 0) {
            // The name is written after data and passwords, so an area gets its name when the rest
            // is complete. With firstStep 0x00B, WriteData ends at 0x014 and the name is step
            // 0x015.
            if (const CardCall c = Call32(proc::KavIcZbeSetAreaName, n, rec.areaName); !c.ok) {
                v = r.Card(0x015, c);
            }
        }
        if (v != 0) {
            return UndoFailedIssue(AreaOf(n), loc::kExtIssue, v, onArea, BlankHalfWrittenExt(n));
        }
        SetIssuedBit(AreaOf(n), true);
        return 0;
    });
}

uint32_t ExtAreaUpdate(int n, const TKavExtAreaRec& record)
{
    return GuardArea(loc::kExtUpdate, [&](AreaResult& r) -> uint32_t {
        const TKavExtAreaRec rec = record;
        Names names;
        if (uint32_t v = CheckWriteFields(r, rec, names)) {
            return v;
        }
        if (IsFreeAreaName(names[n])) {
            return r.Check(0x008, check::kNotIssued);
        }
        if (FieldText(names[n]) != FieldText(rec.areaName)) {
            return r.Check(0x009, check::kNameDiffers);
        }
        if (uint32_t v = CheckIssuer(r, n, rec.head.currentIssuer, 0x00A, 0x00B)) {
            return v;
        }
        // WriteData needs somewhere to follow the password, but a failed update is neither blanked
        // nor remembered, so the value is dropped.
        QByteArray onArea;
        return WriteData(r, n, rec, 0x00C, onArea);
    });
}

uint32_t ExtAreaDelete(int n, const TKavDeleteRec& record)
{
    return GuardArea(loc::kExtDelete, [&](AreaResult& r) -> uint32_t {
        const TKavDeleteRec rec = record;
        // A bad password length is reported after the name checks, so an unreadable or free area
        // still stops at step 0x001 or 0x002 and not at 0x003.
        if (!PasswordLengthOk(rec.currentIssuer)) {
            Names names;
            if (uint32_t v = ReadNamesOfIssued(r, n, names)) {
                return v;
            }
            return r.Check(0x003, check::kIssuerLength);
        }
        // The name check sits inside the callback because DeleteArea skips the callback for a
        // remembered area. Such an area may have no name, and the check would refuse it as not
        // issued.
        const uint32_t v = DeleteArea(AreaOf(n), loc::kExtDelete, FieldText(rec.currentIssuer),
                                      BlankHalfWrittenExt(n), [&r, n](QByteArray& onArea) -> uint32_t {
                                          Names names;
                                          if (uint32_t v = ReadNamesOfIssued(r, n, names)) {
                                              return v;
                                          }
                                          return BlankExtArea(r, n, onArea);
                                      });
        if (v == 0) {
            SetIssuedBit(AreaOf(n), false);
        }
        return v;
    });
}

uint32_t ExtAreaChangePassword(int n, const TKavAreaPassHead& head, bool changeIssuer, bool changeOwner)
{
    return GuardArea(loc::kExtChange, [&](AreaResult& r) -> uint32_t {
        const TKavAreaPassHead h = head;
        Names names;
        if (uint32_t v = ReadNamesOfIssued(r, n, names)) {
            return v;
        }
        return ChangePasswordSteps(
            r, h, changeIssuer, changeOwner, 0x003, 0x009,
            [&] { return CheckIssuer(r, n, h.currentIssuer, 0x007, 0x008); },
            [&](int kind, const char* password) {
                return Call32(proc::KavIcZbeChangePassword, n, kind, h.currentIssuer, password);
            });
    });
}

uint32_t ExtAreaRead(int n, TKavExtAreaRec& record)
{
    return GuardArea(loc::kExtRead, [&](AreaResult& r) -> uint32_t {
        if (uint32_t v = CheckReadFields(r, record.head)) {
            return v;
        }
        Names names;
        if (const CardCall c = GetNames(names); !c.ok) {
            return r.Card(0x004, c);
        }
        // A refused issuer password is logged; a locked one only marks the bit (no renaming here).
        if (const CardCall c = Call32(proc::KavIcZbeCheckPassword, n, 1, record.head.currentIssuer); !c.ok) {
            // The locked status moves the reported step to 0x006; other refusals stay at 0x005.
            RefuseIssuer(r, AreaOf(n), c, 0x005, c.code == kStatusLocked);
            if (c.code == kStatusLocked) {
                r.MoveTo(0x006);
            }
            return ResultValue();
        }
        const char* issuer = record.head.currentIssuer;
        // The read also changes the card: the owner password becomes the one in the record, set
        // with the issuer password, so that the owner check after it can pass.
        if (const CardCall c = Call32(proc::KavIcZbeChangePassword, n, 0, issuer, record.head.owner); !c.ok) {
            return r.Card(0x007, c);
        }
        if (const CardCall c = Call32(proc::KavIcZbeCheckPassword, n, 0, record.head.owner); !c.ok) {
            return r.Card(0x008, c);
        }
        if (const CardCall c = Call32(proc::KavIcZbeGetData1, record.data1); !c.ok) {
            return r.Card(0x009, c);
        }
        if (record.data2BlockFlag != 0) {
            // The block steps skip 0x00C, so they come from a table and not from a counter; the
            // whole read has 0x00F.
            static const int steps[4] = {0x00A, 0x00B, 0x00D, 0x00E};
            for (int block = 0; block < 4; ++block) {
                uint8_t* part = record.data2 + block * kExtData2Block;
                if (const CardCall c = Call32(proc::KavIcZbeGetData2_Block, block, part); !c.ok) {
                    return r.Card(steps[block], c);
                }
            }
        } else if (const CardCall c = Call32(proc::KavIcZbeGetData2, record.data2); !c.ok) {
            return r.Card(0x00F, c);
        }
        if (const CardCall c = Call32(proc::KavIcZbeGetData3, record.data3); !c.ok) {
            return r.Card(0x010, c);
        }
        return 0;
    });
}

uint32_t ExtAreaGetNames(char (&names)[3][kAreaNameField])
{
    AreaResult r(loc::kExtNames);
    if (const CardCall c = GetNames(names); !c.ok) {
        return r.Card(0x001, c);
    }
    return 0;
}

uint32_t ExtAreaCheckPassword(int n, const TKavAreaPassHead& head)
{
    return GuardArea(loc::kExtCheck, [&](AreaResult& r) -> uint32_t {
        const TKavAreaPassHead h = head;
        return CheckPasswordSteps(r, h, [&] { return CheckIssuer(r, n, h.currentIssuer, 0x002, 0x003); });
    });
}

}  // namespace kav
