#pragma once
// What the routines of the nine card areas share: the result record they
// fill, the calls into the card libraries with their two status conventions,
// the password-length checks, the area labels, and what happens when a card
// refuses an issuer password (error-log line, locked-area bit).

#include "card/records/kav_card_fields.h"
#include "card/records/kav_card_records.h"
#include "core/result/kav_message.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace kav {

// Location groups (the step is added to them).
namespace loc {
inline constexpr uint32_t kStdChange = 0x0A011000, kStdIssue = 0x0A021000, kStdUpdate = 0x0A031000,
                          kStdDelete = 0x0A041000, kStdRead = 0x0D011000, kStdNames = 0x0D021000,
                          kStdCheck = 0x0D031000;
inline constexpr uint32_t kLogonChange = 0x0A012000, kLogonIssue = 0x0A025000, kLogonUpdate = 0x0A035000,
                          kLogonDelete = 0x0A042000, kLogonRead = 0x0D012000, kLogonCheck = 0x0D032000;
inline constexpr uint32_t kUAreaChange = 0x0A013000, kUAreaIssue = 0x0A023000, kUAreaUpdate = 0x0A033000,
                          kUAreaDelete = 0x0A043000, kUAreaRead = 0x0D013000, kUAreaCheck = 0x0D033000;
inline constexpr uint32_t kExtChange = 0x0A014000, kExtIssue = 0x0A024000, kExtUpdate = 0x0A034000,
                          kExtDelete = 0x0A044000, kExtRead = 0x0D014000, kExtNames = 0x0D022000,
                          kExtCheck = 0x0D034000;
}  // namespace loc

// Own-check codes.
namespace check {
inline constexpr uint32_t kNameDiffers = 0x51, kIssued = 0x52, kOtherQdv = 0x53, kNotIssued = 0x54,
                          kLogonNotIssued = 0x2001, kLogonOtherVersion = 0x2002, kIssuerLength = 0x8051,
                          kNewIssuerLength = 0x8053, kOwnerLength = 0x8054, kOperatorId = 0x8055, kAreaName = 0x8056,
                          kOwnerChangeFlag = 0x8059;
}  // namespace check

// Card statuses the callers test.
inline constexpr uint32_t kStatusNoCard = 0x9920;
inline constexpr uint32_t kStatusNotClosed = 0x1020;  // a session is open already
inline constexpr uint32_t kStatusLocked = 0x6983;
inline constexpr uint32_t kStatusPasswordError = 0x2000;
// Reported when a procedure cell is empty (the libraries were not bound).
inline constexpr uint32_t kStatusNotBound = 0x1010;

// Outcome of one card-library call: the status word of a failure.
struct CardCall {
    bool ok = true;
    uint32_t code = 0;
};

// The status word of a 5-byte status text: its first four characters read as
// a hexadecimal number (0 when they are not one).
[[nodiscard]] uint32_t StatusTextCode(const char* status);

// Calls a procedure that returns 16 bits and fills a 5-byte status text.
template <typename Proc, typename... Args>
CardCall CallKwt(Proc proc, Args... args)
{
    if (proc == nullptr) {
        return {false, kStatusNotBound};
    }
    char status[5] = {};
    if (proc(args..., status) == 0) {
        return {};
    }
    return {false, StatusTextCode(status)};
}

// Calls a procedure that returns a 32-bit status.
template <typename Proc, typename... Args>
CardCall Call32(Proc proc, Args... args)
{
    if (proc == nullptr) {
        return {false, kStatusNotBound};
    }
    const int32_t status = proc(args...);
    return {status == 0, uint32_t(status)};
}

// The result of one area routine. Creating it clears gResult; each failure
// fills gResult and returns Kind OR Code, the routine's return value.
class AreaResult {
public:
    explicit AreaResult(uint32_t group);
    uint32_t Location(int step) const { return m_group | uint32_t(step); }
    uint32_t Check(int step, uint32_t code);
    uint32_t Card(int step, uint32_t code);
    uint32_t Card(int step, const CardCall& call) { return Card(step, call.code); }
    uint32_t System(int step);
    // Replaces the location of the result already held.
    void MoveTo(int step);

private:
    uint32_t m_group;
};

// Kind OR Code of gResult.
[[nodiscard]] uint32_t ResultValue();

// Runs a routine body, turning any exception into a system failure at step 0.
uint32_t GuardArea(uint32_t group, const std::function<uint32_t(AreaResult&)>& body);

// Length checks of the NUL-terminated fields (byte lengths).
template <std::size_t N>
bool LengthIn(const char (&field)[N], int least, int most)
{
    const int length = FieldLength(field);
    return length >= least && length <= most;
}
template <std::size_t N>
bool PasswordLengthOk(const char (&field)[N])
{
    return LengthIn(field, 8, 16);
}

// The own checks of a password change, at steps first .. first + 3: current
// issuer password, new issuer password, the owner-change flag that must come
// with an issuer change, owner password.
uint32_t CheckChangeFields(AreaResult& r, const TKavAreaPassHead& head, bool changeIssuer, bool changeOwner,
                           int firstStep);
// The own checks of a read, steps 1..3: issuer password length, owner
// password given and of the right length.
uint32_t CheckReadFields(AreaResult& r, const TKavAreaPassHead& head);

// Blanks and control characters cut from both ends.
[[nodiscard]] QByteArray TrimBlanks(QByteArrayView text);

// "標準エリア1" ... "拡張エリア3" (the history log has its own, shorter labels).
[[nodiscard]] QString CardAreaLabel(int area);

// A free area's name: empty or 16 blanks.
[[nodiscard]] bool IsFreeAreaName(const char* slot);
inline constexpr char kLockedAreaName[] = "****************";
inline constexpr char kFreeAreaName[] = "                ";

// Area bits of the in-memory DFINF1.
void SetIssuedBit(int area, bool on);
[[nodiscard]] bool IssuedBit(int area);
void SetLockedBit(int area);
// The issued bit is trusted only when the card's format was recognised.
[[nodiscard]] bool KnownCardIssued(int area);

// The error-log line of a refused issuer password: the area's label and the
// result held in gResult go to the error-log writer.
void LogAreaPasswordError(int area);

// Writer of the error-log line of an area: (area label, result). The program
// writes the daily error log for the current user unless another is
// installed (tests install a recorder; nullptr restores the daily log).
using AreaErrorLogWriter = std::function<void(const QString&, const TKavResult&)>;
void SetAreaErrorLogWriter(AreaErrorLogWriter writer);

// Factory passwords of a blank card area.
[[nodiscard]] QByteArray FactoryIssuerPassword();
[[nodiscard]] QByteArray FactoryOwnerPassword();

// A refused issuer check at a step: gResult, the error-log line, and the
// area's locked bit when `locks`. Returns the routine's value.
uint32_t RefuseIssuer(AreaResult& r, int area, const CardCall& check, int step, bool locks);
// The statuses by which the logon and user areas report a locked password.
[[nodiscard]] bool IsLockingStatus(uint32_t status);

// The issuer check of a named area (standard or extension): a refusal is
// logged and, when the card locked the password, the area is marked locked
// and renamed to asterisks; a failing rename is reported at markStep.
template <typename Check, typename Rename>
uint32_t CheckIssuerAndMark(AreaResult& r, int area, int step, int markStep, Check check, Rename rename)
{
    const CardCall checked = check();
    if (checked.ok) {
        return 0;
    }
    const bool locked = checked.code == kStatusLocked;
    const uint32_t value = RefuseIssuer(r, area, checked, step, locked);
    if (!locked) {
        return value;
    }
    if (const CardCall mark = rename(); !mark.ok) {
        return r.Card(markStep, mark);
    }
    return value;
}

// The password change of every area kind: the own checks at firstStep ..
// firstStep + 3, the issuer check, then the owner password (ownerStep) before
// the issuer password (ownerStep + 1). change(kind, password) changes one.
template <typename IssuerCheck, typename Change>
uint32_t ChangePasswordSteps(AreaResult& r, const TKavAreaPassHead& head, bool changeIssuer, bool changeOwner,
                             int firstStep, int ownerStep, IssuerCheck checkIssuer, Change change)
{
    if (uint32_t v = CheckChangeFields(r, head, changeIssuer, changeOwner, firstStep)) {
        return v;
    }
    if (uint32_t v = checkIssuer()) {
        return v;
    }
    if (changeOwner) {
        if (const CardCall c = change(0, head.owner); !c.ok) {
            return r.Card(ownerStep, c);
        }
    }
    if (changeIssuer) {
        if (const CardCall c = change(1, head.newIssuer); !c.ok) {
            return r.Card(ownerStep + 1, c);
        }
    }
    return 0;
}

// The issuer-password check routine of every area kind: step 1 the length,
// then the check itself.
template <typename IssuerCheck>
uint32_t CheckPasswordSteps(AreaResult& r, const TKavAreaPassHead& head, IssuerCheck checkIssuer)
{
    if (!PasswordLengthOk(head.currentIssuer)) {
        return r.Check(0x001, check::kIssuerLength);
    }
    return checkIssuer();
}

}  // namespace kav
