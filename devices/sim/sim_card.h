#pragma once
// The simulated IC card and the reader it sits in. Each card is one file
// (<device dir>/card-<SERIAL>.state); the reader (reader.state) holds at most
// one card, a counter that grows with every insertion, and the queue of cards
// to be inserted one after another.

#include "devices/sim/sim_bytes.h"

#include <array>
#include <deque>
#include <string>

namespace kavsim {

// Card statuses (the text is the value in four hexadecimal digits).
enum CardStatus : uint32_t {
    kCardOk = 0,
    kCardBusy = 0x0100,           // another process holds the reader
    kCardNotOpen = 0x1010,        // no open session
    kCardAlreadyOpen = 0x1020,    // the session is open already
    kCardRemoved = 0x2015,        // the card was taken out during the session
    kCardNoAccess = 0x6982,       // the needed password check has not passed
    kCardLocked = 0x6983,         // the password is locked
    kCardPasswordError = 0x6300,  // a value that does not match
    kCardTriesLeft = 0x63C0,      // OR (tries left + 1)
    kCardCheckValue = 0x6020,     // a decode whose check value does not match
    kCardNoArea = 0x6510,         // unknown area, slot or block number
    kCardBadInput = 0x8000,       // null pointer or wrong length
    kCardNoFingerprint = 0x8099,  // the card has no fingerprint part
    kCardWriteError = 0x5030,     // the card's state could not be stored
    kCardNoCard = 0x9920,         // no card in the reader
};

inline constexpr const char* kFactoryIssuerPassword = "QX-PR-MT";
inline constexpr const char* kFactoryOwnerPassword = "QX-PR-WB";
inline constexpr size_t kPasswordMax = 16;
inline constexpr int kDefaultTries = 5;
inline constexpr size_t kNameSize = 16;

enum PasswordKind { kOwner = 0, kIssuer = 1 };

// Password digests and try counters of one area (tries 0: locked).
struct AreaAuth {
    Bytes issuer;
    Bytes owner;
    int issuerTries = kDefaultTries;
    int ownerTries = kDefaultTries;
};

struct StdArea {
    AreaAuth auth;
    std::array<Bytes, 15> keys;  // 8 bytes each
};

struct LogonArea {
    AreaAuth auth;
    Bytes version;  // 2 bytes; 00 00 not issued
    Bytes user, winPassword, domain, group, expiry, alias;
    Bytes startupKey;  // 8
    Bytes dateBlock;   // 4
    int optionA = 0;
    int optionB = 0;
    Bytes data;  // last 128-byte block of KavIcWnxSetData
};

struct UserArea {
    AreaAuth auth;
    std::array<Bytes, 3> blocks;  // 512 each
};

struct ExtArea {
    AreaAuth auth;
    Bytes name;  // 16
    Bytes data1, data2, data3;
};

struct FingerprintPart {
    bool present = false;
    bool created = false;   // first write done
    bool enrolled = false;  // a fingerprint template is stored
    AreaAuth auth;          // issuer password only
    Bytes startupKey;       // 8
};

struct Card {
    Bytes serial;  // 8
    Bytes salt;    // 16, for the password digests
    int maxTries = kDefaultTries;
    Bytes dfinf1;                   // 16
    std::array<Bytes, 5> stdNames;  // 16 each; slot 4 holds the QDV-number quarters
    std::array<StdArea, 4> std;
    LogonArea logon;
    UserArea user;
    std::array<ExtArea, 3> ext;
    FingerprintPart fingerprint;
};

// A blank card: factory passwords, free names (16 spaces), zero data.
[[nodiscard]] bool MakeBlankCard(Card& card, const Bytes& serial, bool fingerprint);
std::string SerialText(const Bytes& serial);  // 16 upper-case hexadecimal digits
[[nodiscard]] bool ParseSerial(const std::string& text, Bytes& serial);
std::string CardPath(const std::string& serialText);
[[nodiscard]] bool LoadCard(const std::string& serialText, Card& card);
[[nodiscard]] bool SaveCard(const Card& card);

void ResetAuth(const Card& card, AreaAuth& auth);
bool IsFactory(const Card& card, const AreaAuth& auth);
// Checks a password against an area: 0, kCardTriesLeft | (left + 1) or
// kCardLocked; a right password restores the try counter.
uint32_t CheckPassword(const Card& card, AreaAuth& auth, int kind, const Bytes& password);
void SetPassword(const Card& card, AreaAuth& auth, int kind, const Bytes& password);
bool IsLocked(const AreaAuth& auth, int kind);

bool IsFreeName(const Bytes& name);
bool StdIssued(const Card& card, int area);
bool LogonIssued(const Card& card);
bool UserIssued(const Card& card);
bool ExtIssued(const Card& card, int area);

struct Reader {
    std::string card;  // serial text, empty when the reader is empty
    int generation = 0;
    std::deque<std::string> queue;
};
[[nodiscard]] bool LoadReader(Reader& reader);
[[nodiscard]] bool SaveReader(const Reader& reader);
void InsertCard(Reader& reader, const std::string& serialText);

}  // namespace kavsim
