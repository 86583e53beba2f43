// KAVICWNX.DLL of the simulated card system: the logon area.
#include "devices/kav_card_api.h"
#include "devices/sim/sim_area.h"

#include <cstring>

using namespace kavsim;

namespace {

// The card has one logon area, so CheckArea, ChangeArea and the CanRead and CanWrite questions all
// get the area number 0.
constexpr int kLogonArea = 0;

// What sets the Ex4 and Ex5 procedures apart: Write and Read are shared and take the version byte
// and the two field sizes from here. The other field sizes are the same in both.
struct LogonFormat {
    const char* name;
    uint8_t version;  // area version major byte written
    size_t winPasswordSize;
    size_t groupSize;
};
constexpr LogonFormat kFormat40{"40", 4, KAV_LOGON_WINPASS40_SIZE, KAV_LOGON_GROUP40_SIZE};
constexpr LogonFormat kFormat50{"50", 5, KAV_LOGON_WINPASS50_SIZE, KAV_LOGON_GROUP50_SIZE};

// The access to the logon area belongs to the session, not to the card: CheckArea gets this object
// with the password, and Read and KavIcWnxSetData ask it later.
AreaAccess& Access()
{
    return TheSession().logon;
}

// Issues the logon area in one call: checks the current issuer password, sets new passwords where
// given, then replaces all logon fields. version may be null, while a null in another pointer is
// refused before the card is touched.
int32_t Write(const char* name, const LogonFormat& format, const char* currentIssuer, const char* ownerPassword,
              const char* newIssuer, const char* version, uint8_t optionA, const char* userName,
              const char* winPassword, const char* domain, const char* group, const char* expiry, const char* alias,
              const uint8_t* startupKey, const uint8_t* dateBlock, uint8_t optionB)
{
    return static_cast<int32_t>(OnCard(name, "", [&](Context& ctx, Card& card) -> uint32_t {
        if (!currentIssuer || !ownerPassword || !newIssuer || !userName || !winPassword || !domain || !group ||
            !expiry || !alias || !startupKey || !dateBlock) {
            return kCardBadInput;
        }
        // Both new passwords are measured before CheckArea, so one that is too long ends the call
        // with the old passwords and data still in place.
        const Bytes owner = PasswordArg(ownerPassword);
        const Bytes issuer = PasswordArg(newIssuer);
        if (owner.size() > kPasswordMax || issuer.size() > kPasswordMax) {
            return kCardBadInput;
        }
        LogonArea& area = card.logon;
        // This must come before SetPassword, as the current issuer password is checked against the
        // old area.auth. A status other than 0 ends the call with no field written.
        if (const uint32_t s = CheckArea(ctx, card, area.auth, Access(), kLogonArea, kIssuer, currentIssuer)) {
            return s;
        }
        // An empty password leaves that password as it is.
        if (!owner.empty()) {
            SetPassword(card, area.auth, kOwner, owner);
        }
        if (!issuer.empty()) {
            SetPassword(card, area.auth, kIssuer, issuer);
        }
        const Bytes versionText = version ? TextBytes(version, 2) : Bytes();
        // The version text wins over the format: "40" given to Ex5 stores {4, 0}, which both
        // readers accept, while "50" given to Ex4 stores {5, 0}, for which the Ex4 reader answers
        // 1. A null or other text takes the format's own version.
        const uint8_t major = versionText == Str("40") ? 4 : versionText == Str("50") ? 5 : format.version;
        area.version = {major, 0};
        area.optionA = optionA;
        area.optionB = optionB;
        // The limits here and below are one byte under the buffer sizes that Read gives to
        // PutText, which leaves room for the closing zero.
        area.user = TextBytes(userName, KAV_LOGON_USER_SIZE - 1);
        area.winPassword = TextBytes(winPassword, format.winPasswordSize - 1);
        area.domain = TextBytes(domain, KAV_LOGON_DOMAIN_SIZE - 1);
        area.group = TextBytes(group, format.groupSize - 1);
        area.expiry = TextBytes(expiry, KAV_LOGON_EXPIRY_SIZE - 1);
        area.alias = TextBytes(alias, KAV_LOGON_ALIAS_SIZE - 1);
        area.startupKey = Fixed(startupKey, KAV_KEY_SIZE);
        area.dateBlock = Fixed(dateBlock, KAV_LOGON_DATE_BLOCK_SIZE);
        // Issuing also wipes the data block, so whatever KavIcWnxSetData stored before has to be
        // written again afterwards.
        area.data.assign(KAV_LOGON_DATA_SIZE, 0);
        return kCardOk;
    }));
}

// Reads the logon data when the area holds a version this format reads:
// status 0; otherwise status 1 with only the area version filled.
int32_t Read(const char* name, const LogonFormat& format, char* userName, char* winPassword, char* domain, char* group,
             uint8_t* optionA, uint8_t* startupKey, char* alias, char* expiry, uint8_t* dateBlock, uint8_t* optionB,
             uint8_t* areaVersion, int32_t* outStatus)
{
    const uint32_t status = OnCard(name, "", [&](Context&, Card& card) -> uint32_t {
        if (!userName || !winPassword || !domain || !group || !optionA || !startupKey || !alias || !expiry ||
            !dateBlock || !optionB || !areaVersion || !outStatus) {
            return kCardBadInput;
        }
        // Reading needs an access won earlier in this session; this procedure takes no password
        // itself.
        if (!Access().CanRead(kLogonArea)) {
            return kCardNoAccess;
        }
        const LogonArea& area = card.logon;
        // Copied before the version is judged, so that a caller who gets status 1 can still see
        // which version the card holds.
        std::memcpy(areaVersion, area.version.data(), KAV_LOGON_VERSION_SIZE);
        // The minor byte must be 0. Major 4 suits both formats, so Ex5 reads {4, 0} and {5, 0},
        // but Ex4 reads just {4, 0}; a cleared area with {0, 0} suits neither.
        const bool readable = area.version[1] == 0 && (area.version[0] == 4 || area.version[0] == format.version);
        if (!readable) {
            return 1;
        }
        PutText(userName, KAV_LOGON_USER_SIZE, area.user);
        PutText(winPassword, format.winPasswordSize, area.winPassword);
        PutText(domain, KAV_LOGON_DOMAIN_SIZE, area.domain);
        PutText(group, format.groupSize, area.group);
        PutText(alias, KAV_LOGON_ALIAS_SIZE, area.alias);
        PutText(expiry, KAV_LOGON_EXPIRY_SIZE, area.expiry);
        *optionA = static_cast<uint8_t>(area.optionA);
        *optionB = static_cast<uint8_t>(area.optionB);
        // The two binary fields are copied at fixed lengths, so every place that sets them must
        // keep them at full size, the clearing in KavIcWnxSetData included.
        std::memcpy(startupKey, area.startupKey.data(), KAV_KEY_SIZE);
        std::memcpy(dateBlock, area.dateBlock.data(), KAV_LOGON_DATE_BLOCK_SIZE);
        return kCardOk;
    });
    // Filled outside the body so that it also carries a status from OnCard itself, for example
    // when the body did not run. The pointer is tested again because the body's null check does
    // not end this function.
    if (outStatus) {
        *outStatus = static_cast<int32_t>(status);
    }
    return static_cast<int32_t>(status);
}

}  // namespace

extern "C" {

int32_t KavIcWnxWriteUserInformationEx4(const char* currentIssuerPassword, const char* ownerPassword,
                                        const char* newIssuerPassword, const char* version, uint8_t optionA,
                                        const char* userName, const char* winPassword, const char* domain,
                                        const char* group, const char* expiry, const char* alias,
                                        const uint8_t* startupKey, const uint8_t* dateBlock, uint8_t optionB)
{
    return Write("KavIcWnxWriteUserInformationEx4", kFormat40, currentIssuerPassword, ownerPassword, newIssuerPassword,
                 version, optionA, userName, winPassword, domain, group, expiry, alias, startupKey, dateBlock, optionB);
}

int32_t KavIcWnxWriteUserInformationEx5(const char* currentIssuerPassword, const char* ownerPassword,
                                        const char* newIssuerPassword, const char* version, uint8_t optionA,
                                        const char* userName, const char* winPassword, const char* domain,
                                        const char* group, const char* expiry, const char* alias,
                                        const uint8_t* startupKey, const uint8_t* dateBlock, uint8_t optionB)
{
    return Write("KavIcWnxWriteUserInformationEx5", kFormat50, currentIssuerPassword, ownerPassword, newIssuerPassword,
                 version, optionA, userName, winPassword, domain, group, expiry, alias, startupKey, dateBlock, optionB);
}

// A successful check is what lets the later calls of this session read or write the area; kind
// says which of its passwords is meant.
int32_t KavIcWnxCheckPassword(int32_t kind, const char* password)
{
    return static_cast<int32_t>(
        OnCard("KavIcWnxCheckPassword", "kind=" + std::to_string(kind), [&](Context& ctx, Card& card) {
            return CheckArea(ctx, card, card.logon.auth, Access(), kLogonArea, kind, password);
        }));
}

// Whichever password kind names, the caller proves the right to change it with the current issuer
// password.
int32_t KavIcWnxChangePassword(int32_t kind, const char* currentIssuerPassword, const char* newPassword)
{
    return static_cast<int32_t>(
        OnCard("KavIcWnxChangePassword", "kind=" + std::to_string(kind), [&](Context& ctx, Card& card) {
            return ChangeArea(ctx, card, card.logon.auth, Access(), kLogonArea, kind, currentIssuerPassword,
                              newPassword);
        }));
}

// Stores the data block of the area and needs write access from an earlier password check. A block
// that is not all zeros leaves the other logon fields as they are.
int32_t KavIcWnxSetData(const uint8_t* data)
{
    return static_cast<int32_t>(OnCard("KavIcWnxSetData", "", [&](Context& ctx, Card& card) -> uint32_t {
        if (!data) {
            return kCardBadInput;
        }
        if (!Access().CanWrite(kLogonArea)) {
            return kCardNoAccess;
        }
        const Bytes block = Fixed(data, KAV_LOGON_DATA_SIZE);
        LogonArea& area = card.logon;
        if (AllZero(block)) {
            // A block of zeros clears the logon data: the area is no longer issued.
            const AreaAuth auth = area.auth;
            // The fresh LogonArea would lose the passwords too, hence the copy of auth around it.
            // The version, startup key and date block get their full lengths back because Read
            // copies fixed numbers of bytes from them.
            area = LogonArea();
            area.auth = auth;
            area.version.assign(2, 0);
            area.startupKey.assign(8, 0);
            area.dateBlock.assign(4, 0);
        }
        // Set after the clearing, so the zero block is stored at its full size in that case as
        // well.
        area.data = block;
        ctx.CardChanged();
        return kCardOk;
    }));
}

int32_t KavIcWnxGetUserInformationEx4(char* userName, char* winPassword, char* domain, char* group, uint8_t* optionA,
                                      uint8_t* startupKey, char* alias, char* expiry, uint8_t* dateBlock,
                                      uint8_t* optionB, uint8_t* areaVersion, int32_t* outStatus)
{
    return Read("KavIcWnxGetUserInformationEx4", kFormat40, userName, winPassword, domain, group, optionA, startupKey,
                alias, expiry, dateBlock, optionB, areaVersion, outStatus);
}

int32_t KavIcWnxGetUserInformationEx5(char* userName, char* winPassword, char* domain, char* group, uint8_t* optionA,
                                      uint8_t* startupKey, char* alias, char* expiry, uint8_t* dateBlock,
                                      uint8_t* optionB, uint8_t* areaVersion, int32_t* outStatus)
{
    return Read("KavIcWnxGetUserInformationEx5", kFormat50, userName, winPassword, domain, group, optionA, startupKey,
                alias, expiry, dateBlock, optionB, areaVersion, outStatus);
}

}  // extern "C"
