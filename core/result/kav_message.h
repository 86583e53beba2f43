#pragma once
// The result record of card, QDV and own-check routines, and the Japanese
// messages shown for it. Every card or QDV message ends with an error-number
// line that gives the support desk the family, the code and the place.

#include <QString>
#include <cstdint>

namespace kav {

// Who failed (TKavResult::Kind).
inline constexpr std::uint32_t kKindNone = 0;
inline constexpr std::uint32_t kKindQdv = 0x10000;  // also the emergency-password library
inline constexpr std::uint32_t kKindCard = 0x20000;
inline constexpr std::uint32_t kKindPcsc = 0x40000;
inline constexpr std::uint32_t kKindCheck = 0x80000;
inline constexpr std::uint32_t kKindSystem = 0x80000000;

// Location is 0xOOSSAnnn: operation group, step group, area kind, step.
struct TKavResult {
    std::uint32_t Kind = 0;
    std::uint32_t Code = 0;
    std::uint32_t Location = 0;

    bool Failed() const { return Kind != kKindNone; }
    friend bool operator==(const TKavResult&, const TKavResult&) = default;
};

// Database result codes.
inline constexpr int kDbOk = 0;
inline constexpr int kDbQdvFailed = 1;
inline constexpr int kDbOtherQdv = 2;
inline constexpr int kDbFailed = 9;
inline constexpr int kDbAlreadyRegistered = 10;
inline constexpr int kDbNoData = 11;
inline constexpr int kDbAreaNameInUse = 12;
inline constexpr int kDbSubcodeInUse = 13;

// The fixed prefix of every B-administrator ID.
inline constexpr char kBAdminIdPrefix[] = "ZURIV";

// "%.4x": lower-case hexadecimal, at least four digits.
QString Hex4(std::uint32_t value);

// Family name of a result kind in the error-number line.
QString KindFamily(std::uint32_t kind);

// The message of a result record; kind 0 leaves `message` as it was.
void GetErrorMessage(std::uint32_t kind, std::uint32_t code, std::uint32_t location, QString& message);
void GetErrorMessage(const TKavResult& result, QString& message);

// Family messages; each replaces `message` and appends the error-number line.
void GetQdvErrorText(const QString& statusText, const QString& locationText, QString& message);
void GetIcErrorText(std::uint32_t code, const QString& locationText, QString& message);
void GetCheckErrorText(const QString& codeText, const QString& locationText, QString& message);

// Appends "エラー番号 [ family : code : location ]" after an empty line.
void FormatErrorNumber(const QString& family, const QString& codeText, const QString& locationText, QString& message);

// The message of a database result code; 0 leaves `message` as it was.
void GetDBResultText(int result, const QString& qdvStatusText, const QString& dbMessage, QString& message);

}  // namespace kav
