// KAVKWT.DLL of the simulated card system: the card session, the standard
// areas, the card's issue-information record and its fingerprint part.
#include "devices/kav_card_api.h"
#include "devices/sim/sim_area.h"
#include "devices/sim/sim_crypto.h"
#include "devices/sim/sim_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

using namespace kavsim;

namespace {

// A procedure of this library on the card of the open session.
uint16_t OnCard(const char* name, const std::string& args, char* status, const CardBody& body)
{
    // Takes the place of kavsim::OnCard for the procedures below: they also have a status
    // argument, so the result passes through Status16 together with that pointer.
    return Status16(kavsim::OnCard(name, args, body), status);
}

// The standard areas are 0 to 3, though there are five name slots: slot 4 belongs to no area of
// its own.
bool ValidArea(int32_t area)
{
    return area >= 0 && area < 4;
}

// The fingerprint part's issuer check.
uint32_t CheckFingerprint(Context& ctx, Card& card, const char* password)
{
    // A card without the part is reported before a null password, so the caller learns of the
    // missing part whatever else is wrong.
    if (!card.fingerprint.present) {
        return kCardNoFingerprint;
    }
    if (!password) {
        return kCardBadInput;
    }
    const uint32_t s = CheckPassword(card, card.fingerprint.auth, kIssuer, PasswordArg(password));
    // Called after a wrong password too, so that what CheckPassword did to the card counts as a
    // change in both cases. Callers that write after a successful check rely on this call and make
    // none of their own.
    ctx.CardChanged();
    return s;
}

// The label keeps this cipher apart from the one in KAVCRYPT: the same key bytes give another
// master there, so data enciphered by one pair cannot be read by the other.
Bytes AnyKeyMaster(const uint8_t* key)
{
    return Hmac(Str("card-any-key-cipher"), Fixed(key, KAV_KEY_SIZE));
}

// The first 4 bytes of a keyed hash over "check" and the plain data. As the master goes in, the
// same data under another key gives another value in general.
Bytes CheckValue(const Bytes& master, const uint8_t* plain, int32_t length)
{
    return HmacPrefix(master, Concat({Str("check"), Fixed(plain, static_cast<size_t>(length))}), 4);
}

}  // namespace

extern "C" {

// Starts the session that the card procedures work in. The order is: no session open here yet,
// device folder present, card in the reader, lock obtained; just then are the session's fields
// filled, so a refused open leaves the session closed.
uint16_t KavIcOpen(int32_t port, char* status)
{
    return Status16(Call("KavIcOpen", "port=" + std::to_string(port),
                         [&](Context& ctx) -> uint32_t {
                             Session& session = TheSession();
                             if (session.open) {
                                 return kCardAlreadyOpen;
                             }
                             if (!ctx.deviceExists()) {
                                 return kCardNoCard;
                             }
                             Reader& reader = ctx.reader();
                             // An empty reader is served from the queue: with A and B waiting, A
                             // goes in and B stays for a later open. The front is used before
                             // pop_front removes it. A kCardBusy further down does not put the
                             // card back into the queue.
                             if (reader.card.empty() && !reader.queue.empty()) {
                                 InsertCard(reader, reader.queue.front());
                                 reader.queue.pop_front();
                                 ctx.ReaderChanged();
                             }
                             // The reader may name a card that readerCard() does not find; this is
                             // treated like an empty reader.
                             if (reader.card.empty() || !ctx.readerCard()) {
                                 return kCardNoCard;
                             }
                             // The lock on this file keeps a second process from opening a session
                             // in the same device folder. LOCK_NB makes it answer kCardBusy at
                             // once instead of waiting, and O_CLOEXEC keeps a program started by
                             // exec from holding the lock on.
                             const int fd =
                                 open(DevicePath("session.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                             if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
                                 // The file may be open although the lock was refused, so it is
                                 // closed here, or each busy attempt would leave a descriptor
                                 // behind.
                                 if (fd >= 0) {
                                     close(fd);
                                 }
                                 return kCardBusy;
                             }
                             session.open = true;
                             session.dir = DeviceDir();
                             // The descriptor must stay open as long as the session, since closing
                             // it would give up the lock.
                             session.lockFd = fd;
                             // Taken from the reader after a queued card may have gone in, so
                             // serial and generation describe the card this session really uses.
                             session.serial = reader.card;
                             session.generation = reader.generation;
                             session.ClearAccess();
                             return kCardOk;
                         }),
                    status);
}

uint16_t KavIcClose(char* status)
{
    return Status16(Call("KavIcClose", "",
                         [&](Context& ctx) -> uint32_t {
                             Session& session = TheSession();
                             if (!session.open) {
                                 return kCardNotOpen;
                             }
                             // With cards queued, closing the session hands the card back: the next
                             // open finds the next card of the queue.
                             Reader& reader = ctx.reader();
                             // The serial is compared because another card may have been put in
                             // during the session; that one stays. With an empty queue the card
                             // also stays, and the next open finds it again.
                             if (!reader.queue.empty() && reader.card == session.serial) {
                                 reader.card.clear();
                                 ctx.ReaderChanged();
                             }
                             // Comes last because the comparison above still needs session.serial.
                             session.Close();
                             return kCardOk;
                         }),
                    status);
}

// Takes the area number that most later calls leave out: KavIcChangePassword and KavIcChangeKey
// work on the area remembered in the session's standard access.
uint16_t KavIcCheckPassword(int32_t area, int32_t kind, const char* password, char* status)
{
    return OnCard("KavIcCheckPassword", "area=" + std::to_string(area) + " kind=" + std::to_string(kind), status,
                  [&](Context& ctx, Card& card) -> uint32_t {
                      if (!ValidArea(area)) {
                          return kCardNoArea;
                      }
                      return CheckArea(ctx, card, card.std[area].auth, TheSession().standard, area, kind, password);
                  });
}

uint16_t KavIcChangePassword(int32_t kind, const char* newPassword, char* status)
{
    return OnCard("KavIcChangePassword", "kind=" + std::to_string(kind), status,
                  [&](Context& ctx, Card& card) -> uint32_t {
                      Bytes password;
                      // NewPassword both judges the text and fills password, so password may be
                      // used just after it has returned true.
                      if (!ValidKind(kind) || !NewPassword(newPassword, password)) {
                          return kCardBadInput;
                      }
                      // No area and no current password are passed in; the write access from the
                      // last KavIcCheckPassword decides both where and whether the password is
                      // set.
                      const AreaAccess& access = TheSession().standard;
                      if (!access.CanWrite(access.area)) {
                          return kCardNoAccess;
                      }
                      SetPassword(card, card.std[access.area].auth, kind, password);
                      ctx.CardChanged();
                      return kCardOk;
                  });
}

// Does nothing to the card. Its use lies in OnCard, whose status tells whether the session and its
// card can still be worked with.
uint16_t KavIcReActivate(char* status)
{
    return OnCard("KavIcReActivate", "", status, [](Context&, Card&) { return kCardOk; });
}

uint16_t KavIcGetSerialNo(uint8_t* serial, char* status)
{
    return OnCard("KavIcGetSerialNo", "", status, [&](Context&, Card& card) -> uint32_t {
        if (!serial) {
            return kCardBadInput;
        }
        // The serial goes out as KAV_SERIAL_SIZE raw bytes without a closing zero, so it must not
        // be handled as a string.
        std::memcpy(serial, card.serial.data(), KAV_SERIAL_SIZE);
        return kCardOk;
    });
}

uint16_t KavIcGetAreaName(char* slot0, char* slot1, char* slot2, char* slot3, char* slot4, char* status)
{
    return OnCard("KavIcGetAreaName", "", status, [&](Context&, Card& card) -> uint32_t {
        char* slots[5] = {slot0, slot1, slot2, slot3, slot4};
        for (char* slot : slots) {
            if (!slot) {
                return kCardBadInput;
            }
        }
        for (size_t i = 0; i < 5; ++i) {
            // Copied at full length, not as text, because slot 4 is binary and may hold zero bytes
            // in the middle. Each buffer needs kNameSize + 1 bytes for the zero that follows.
            std::memcpy(slots[i], card.stdNames[i].data(), kNameSize);
            slots[i][kNameSize] = '\0';
        }
        return kCardOk;
    });
}

uint16_t KavIcSetAreaName(int32_t slot, const char* name, char* status)
{
    return OnCard("KavIcSetAreaName", "slot=" + std::to_string(slot), status,
                  [&](Context& ctx, Card& card) -> uint32_t {
                      if (slot < 0 || slot > 4) {
                          return kCardNoArea;
                      }
                      if (!name) {
                          return kCardBadInput;
                      }
                      // Slot 4 holds four binary quarters: it is taken whole.
                      Bytes value = slot == 4 ? Fixed(name, kNameSize) : TextBytes(name, kNameSize);
                      // Keeps every slot at kNameSize bytes, which KavIcGetAreaName and the
                      // quarters read by KavIcGetUserInfoEx count on.
                      value.resize(kNameSize, 0);
                      card.stdNames[slot] = value;
                      ctx.CardChanged();
                      return kCardOk;
                  });
}

// Writes one of the 15 key slots of the area last checked. As KavIcGetUserInfoEx reads them, 0 to
// 8 are the shared keys, 9 and 10 the personal keys B and C, 11 the startup key, and 12 to 14 the
// operator ID, expiry and key name as text.
uint16_t KavIcChangeKey(int32_t keySlot, const uint8_t* value, char* status)
{
    return OnCard("KavIcChangeKey", "slot=" + std::to_string(keySlot), status,
                  [&](Context& ctx, Card& card) -> uint32_t {
                      if (keySlot < 0 || keySlot > 14) {
                          return kCardNoArea;
                      }
                      if (!value) {
                          return kCardBadInput;
                      }
                      const AreaAccess& access = TheSession().standard;
                      if (!access.CanWrite(access.area)) {
                          return kCardNoAccess;
                      }
                      card.std[access.area].keys[keySlot] = Fixed(value, KAV_KEY_SIZE);
                      ctx.CardChanged();
                      return kCardOk;
                  });
}

uint16_t KavIcCheckEntryPin(int32_t area, const uint8_t* startupKey, char* status)
{
    return OnCard("KavIcCheckEntryPin", "area=" + std::to_string(area), status, [&](Context&, Card& card) -> uint32_t {
        if (!ValidArea(area)) {
            return kCardNoArea;
        }
        if (!startupKey) {
            return kCardBadInput;
        }
        // An area that is not issued fails even when the bytes in slot 11 are equal. A match gives
        // the session no access; it is just an answer.
        const bool match = StdIssued(card, area) && card.std[area].keys[11] == Fixed(startupKey, KAV_KEY_SIZE);
        return match ? kCardOk : kCardPasswordError;
    });
}

uint16_t KavIcGetUserInfoEx(int32_t area, char* areaName, char* qdvNo, char* operatorId, char* expiry, char* keyName,
                            uint8_t* sharedKeys, uint8_t* personalKeyC, uint8_t* personalKeyB, uint8_t* startupKey,
                            char* status)
{
    return OnCard("KavIcGetUserInfoEx", "area=" + std::to_string(area), status, [&](Context&, Card& card) -> uint32_t {
        if (!ValidArea(area)) {
            return kCardNoArea;
        }
        if (!areaName || !qdvNo || !operatorId || !expiry || !keyName || !sharedKeys || !personalKeyC ||
            !personalKeyB || !startupKey) {
            return kCardBadInput;
        }
        if (!TheSession().standard.CanRead(area)) {
            return kCardNoAccess;
        }
        const StdArea& a = card.std[area];
        // TextBytes turns the stored slot into text, without the zeros that fill it up.
        PutText(areaName, KAV_AREA_NAME_SIZE,
                TextBytes(reinterpret_cast<const char*>(card.stdNames[area].data()), kNameSize));
        // Each area owns 4 bytes of slot 4: area 2 takes bytes 8 to 11.
        PutText(qdvNo, KAV_QDV_NO_SIZE,
                Bytes(card.stdNames[4].begin() + 4 * area, card.stdNames[4].begin() + 4 * area + 4));
        // Three key slots hold text of up to 8 characters, hence the 9-byte buffers with their
        // closing zero.
        PutText(operatorId, 9, TextBytes(reinterpret_cast<const char*>(a.keys[12].data()), 8));
        PutText(expiry, 9, TextBytes(reinterpret_cast<const char*>(a.keys[13].data()), 8));
        PutText(keyName, 9, TextBytes(reinterpret_cast<const char*>(a.keys[14].data()), 8));
        // Nine keys of 8 bytes stand one after the other, so sharedKeys needs 72 bytes; the last
        // key, k = 8, begins at byte 64.
        for (size_t k = 0; k < 9; ++k) {
            std::memcpy(sharedKeys + 8 * k, a.keys[k].data(), 8);
        }
        // B is in slot 9 and C in slot 10, while the parameters come in the order C, B.
        std::memcpy(personalKeyB, a.keys[9].data(), 8);
        std::memcpy(personalKeyC, a.keys[10].data(), 8);
        std::memcpy(startupKey, a.keys[11].data(), 8);
        return kCardOk;
    });
}

// The any-key pair depends only on the key and the data, not on the card:
// key-name files written with one card are read with another. The 32-bit
// value is a check value of the plain data that also tweaks the cipher.
uint16_t KavIcEncodeDataAnyKey(const uint8_t* key, int32_t length, const uint8_t* data, uint8_t* output,
                               uint32_t* outValue, char* status)
{
    return Status16(Call("KavIcEncodeDataAnyKey", "length=" + std::to_string(length),
                         [&](Context&) -> uint32_t {
                             if (!key || !data || !output || !outValue || length < 1) {
                                 return kCardBadInput;
                             }
                             const Bytes master = AnyKeyMaster(key);
                             // Computed before the cipher runs, since output may be the same
                             // buffer as data and the plain bytes would then be gone. memmove
                             // allows for that overlap.
                             const Bytes check = CheckValue(master, data, length);
                             std::memmove(output, data, static_cast<size_t>(length));
                             if (!FeistelCipher(master, check, output, static_cast<size_t>(length), true)) {
                                 return kCardBadInput;
                             }
                             // The 4 bytes are copied as they lie in memory, and
                             // KavIcDecodeDataAnyKey copies them back the same way, so the caller
                             // must hand over the number unchanged.
                             std::memcpy(outValue, check.data(), 4);
                             return kCardOk;
                         }),
                    status);
}

uint16_t KavIcDecodeDataAnyKey(const uint8_t* key, int32_t length, const uint8_t* data, uint8_t* output, int32_t,
                               uint32_t value, char* status)
{
    return Status16(Call("KavIcDecodeDataAnyKey", "length=" + std::to_string(length),
                         [&](Context&) -> uint32_t {
                             if (!key || !data || !output || length < 1) {
                                 return kCardBadInput;
                             }
                             const Bytes master = AnyKeyMaster(key);
                             Bytes check(4);
                             std::memcpy(check.data(), &value, 4);
                             // Deciphered in a copy of its own, so output stays untouched until
                             // the result has proved right; output and data may be the same
                             // buffer.
                             Bytes plain(data, data + length);
                             if (!FeistelCipher(master, check, plain.data(), plain.size(), false)) {
                                 return kCardBadInput;
                             }
                             // A wrong key, a wrong value or altered data shows up here: the value
                             // recomputed from the deciphered bytes no longer matches the one
                             // given, and the caller gets kCardCheckValue.
                             if (CheckValue(master, plain.data(), length) != check) {
                                 return kCardCheckValue;
                             }
                             std::memcpy(output, plain.data(), plain.size());
                             return kCardOk;
                         }),
                    status);
}

uint16_t KavIcWriteFormatInfo(const uint8_t* dfinf1, char* status)
{
    return OnCard("KavIcWriteFormatInfo", "", status, [&](Context& ctx, Card& card) -> uint32_t {
        if (!dfinf1) {
            return kCardBadInput;
        }
        // The same record that the MVQ procedures read and write; there is one per card, and the
        // latest writer wins.
        card.dfinf1 = Fixed(dfinf1, KAV_DFINF1_SIZE);
        ctx.CardChanged();
        return kCardOk;
    });
}

// Sets up the fingerprint part: issuer password, startup key and the card's issue record in one
// call. Arguments are all judged first, so a refused call changes nothing. The enrolled flag is
// left as it is.
uint16_t KavIcCreateMVQ(const char* issuerPassword, const uint8_t* startupKey, const uint8_t* dfinf1, char* status)
{
    return OnCard("KavIcCreateMVQ", "", status, [&](Context& ctx, Card& card) -> uint32_t {
        Bytes password;
        if (!card.fingerprint.present) {
            return kCardNoFingerprint;
        }
        if (!startupKey || !dfinf1 || !NewPassword(issuerPassword, password)) {
            return kCardBadInput;
        }
        FingerprintPart& part = card.fingerprint;
        SetPassword(card, part.auth, kIssuer, password);
        part.created = true;
        part.startupKey = Fixed(startupKey, KAV_KEY_SIZE);
        card.dfinf1 = Fixed(dfinf1, KAV_DFINF1_SIZE);
        ctx.CardChanged();
        return kCardOk;
    });
}

// Reads the record kept on the card itself, so it also answers for a card without a fingerprint
// part and asks for no earlier check.
uint16_t KavIcReadDfInf1MVQ(uint8_t* dfinf1, char* status)
{
    return OnCard("KavIcReadDfInf1MVQ", "", status, [&](Context&, Card& card) -> uint32_t {
        if (!dfinf1) {
            return kCardBadInput;
        }
        std::memcpy(dfinf1, card.dfinf1.data(), KAV_DFINF1_SIZE);
        return kCardOk;
    });
}

uint16_t KavIcWriteDfInf1MVQ(const char* issuerPassword, const uint8_t* dfinf1, char* status)
{
    return OnCard("KavIcWriteDfInf1MVQ", "", status, [&](Context& ctx, Card& card) -> uint32_t {
        // A null record is refused before the password is looked at, so this mistake does not lead
        // to a password check.
        if (!dfinf1) {
            return kCardBadInput;
        }
        if (const uint32_t s = CheckFingerprint(ctx, card, issuerPassword)) {
            return s;
        }
        card.dfinf1 = Fixed(dfinf1, KAV_DFINF1_SIZE);
        return kCardOk;
    });
}

uint16_t KavIcVerifyMVQ(const char* issuerPassword, char* status)
{
    return OnCard("KavIcVerifyMVQ", "", status, [&](Context& ctx, Card& card) -> uint32_t {
        const uint32_t s = CheckFingerprint(ctx, card, issuerPassword);
        // Set on failure as well: a right password followed by a wrong one leaves the flag false.
        // KavIcDeleteFPMVQ and KavIcUnlockIEFMVQ depend on it, so a successful KavIcVerifyMVQ must
        // come before them.
        TheSession().fingerprintVerified = s == kCardOk;
        return s;
    });
}

// Undoes KavIcCreateMVQ with the issuer password: the part's passwords are reset, created is
// dropped and the startup key becomes zeros. The issue record and the enrolled flag stay.
uint16_t KavIcDeleteMVQ(const char* issuerPassword, char* status)
{
    return OnCard("KavIcDeleteMVQ", "", status, [&](Context& ctx, Card& card) -> uint32_t {
        if (const uint32_t s = CheckFingerprint(ctx, card, issuerPassword)) {
            return s;
        }
        FingerprintPart& part = card.fingerprint;
        ResetAuth(card, part.auth);
        part.created = false;
        part.startupKey.assign(8, 0);
        return kCardOk;
    });
}

uint16_t KavIcDeleteFPMVQ(char* status)
{
    return OnCard("KavIcDeleteFPMVQ", "", status, [&](Context& ctx, Card& card) -> uint32_t {
        if (!card.fingerprint.present) {
            return kCardNoFingerprint;
        }
        // This procedure takes no password; the flag from KavIcVerifyMVQ in the same session
        // stands in for it.
        if (!TheSession().fingerprintVerified) {
            return kCardNoAccess;
        }
        // Just the enrolment goes; password, startup key and the created flag are kept.
        card.fingerprint.enrolled = false;
        ctx.CardChanged();
        return kCardOk;
    });
}

uint16_t KavIcUnlockIEFMVQ(char* status)
{
    return OnCard("KavIcUnlockIEFMVQ", "", status, [&](Context& ctx, Card& card) -> uint32_t {
        if (!card.fingerprint.present) {
            return kCardNoFingerprint;
        }
        if (!TheSession().fingerprintVerified) {
            return kCardNoAccess;
        }
        // Gives the issuer password its full number of tries again, as set by the card's own
        // maxTries.
        card.fingerprint.auth.issuerTries = card.maxTries;
        ctx.CardChanged();
        return kCardOk;
    });
}

// Replaces the issuer password of the fingerprint part after checking the current one; the
// session's fingerprintVerified flag is neither needed nor changed.
uint16_t KavIcChangePasswordMVQ(const char* currentIssuerPassword, const char* newIssuerPassword, char* status)
{
    return OnCard("KavIcChangePasswordMVQ", "", status, [&](Context& ctx, Card& card) -> uint32_t {
        Bytes password;
        if (!NewPassword(newIssuerPassword, password)) {
            // The new password is judged first, so an unusable one leads to no check of the
            // current password. The missing part is still reported ahead of bad input, the same
            // order as in CheckFingerprint.
            return card.fingerprint.present ? kCardBadInput : kCardNoFingerprint;
        }
        if (const uint32_t s = CheckFingerprint(ctx, card, currentIssuerPassword)) {
            return s;
        }
        SetPassword(card, card.fingerprint.auth, kIssuer, password);
        return kCardOk;
    });
}

}  // extern "C"
