/*
 * Derives Windows logon passwords from a user name through chained QDV keys, and also enciphers
 * registration records and gets emergency passwords from the bound library. For a logon password,
 * the name is laid into a 24-byte block, its three 8-byte parts feed a chain of KeyMaker calls,
 * and the last two keys become Base64 text that is cut to length. The chain's order is part of the
 * result: another order would give other passwords for the same user. Registration and emergency
 * data take a shorter path, through fixed-size zeroed fields into a single library call. Failures
 * are recorded in a Run, whose Finish gives the return value.
 */
#include "card/qdv/kav_qdv_passwords.h"

#include <array>
#include <cstring>

#include "card/qdv/qdv_call.h"
#include "core/state/card_system_config.h"
#include "core/binding/kav_lib.h"
#include "core/state/card_system_config.h"
#include "core/text/code_page.h"
#include "core/text/norlo_utils.h"

namespace kav {
namespace {

using Key8 = std::array<std::uint8_t, 8>;
constexpr std::uint32_t kGroup = qdv::kGroupLogonPassword;

// The 64 characters of the Base64 alphabet, and for each class one fixed
// substitution table indexed by a character's place in that alphabet.
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kToLower[] = "fqbmxitepalwhsdozkvgrcnyjufqbmxitepalwhsdozkvgrcnyjufqbmxitepalw";
constexpr char kToUpper[] = "DKRYFMTAHOVCJQXELSZGNUBIPWDKRYFMTAHOVCJQXELSZGNUBIPWDKRYFMTAHOVC";
constexpr char kToDigit[] = "7036925814703692581470369258147036925814703692581470369258147036";
constexpr char kToSymbol[] = "+///+++///+++///+++///+++///+++///+++///+++///+++///+++///+++///";
// 65 is the 64 characters and the closing NUL. Tables as long as the alphabet make each index
// found there valid in all four.
static_assert(sizeof kToLower == 65 && sizeof kToUpper == 65 && sizeof kToDigit == 65 && sizeof kToSymbol == 65);

enum CharClass { Lower, Upper, Digit, Other, ClassCount };

CharClass ClassOf(char c)
{
    if (c >= 'a' && c <= 'z') {
        return Lower;
    }
    if (c >= 'A' && c <= 'Z') {
        return Upper;
    }
    if (c >= '0' && c <= '9') {
        return Digit;
    }
    // The '=' of Base64 padding lands here as well as '+' and '/'.
    return Other;
}

char Substitute(char c, CharClass target)
{
    const char* at = std::strchr(kBase64Alphabet, c);
    // strchr also finds the closing NUL of the alphabet, so a NUL character is ruled out
    // separately. Characters outside the alphabet, such as '=', stay as they are.
    if (!at || c == '\0') {
        return c;
    }
    const std::size_t index = std::size_t(at - kBase64Alphabet);
    switch (target) {
        case Lower:
            return kToLower[index];
        case Upper:
            return kToUpper[index];
        case Digit:
            return kToDigit[index];
        default:
            return kToSymbol[index];
    }
}

bool ExtensionCodeOk(std::optional<QByteArrayView> code, qdv::Run& run)
{
    // No code and an empty code both pass. The limit also keeps the later copies inside their
    // 4-byte and 8-byte fields.
    if (code && code->size() > kExtensionCodeMaxBytes) {
        run.FailCheck(kCheckExtensionCode, kGroup + 1);
        return false;
    }
    return true;
}

using Block24 = std::array<std::uint8_t, 24>;
constexpr int kUserNameBytes = 20;

// Blanks with the upper-cased user name (at most 20 bytes) from `offset` on.
Block24 NameBlock(QByteArrayView userName, int offset)
{
    Block24 block;
    block.fill(' ');
    // The name is cut to 20 bytes before it is upper-cased. At offset 0 this leaves bytes 20 to 23
    // free for the tag; at offset 4 a full name ends exactly at byte 23.
    const QByteArray upper = UpperAnsi(userName.first(std::min<qsizetype>(userName.size(), kUserNameBytes)));
    std::memcpy(block.data() + offset, upper.constData(),
                std::min<std::size_t>(block.size() - std::size_t(offset), std::size_t(upper.size())));
    return block;
}

// The 8 bytes of the block from `offset`.
Key8 Part(const Block24& block, int offset)
{
    Key8 part;
    // The offset may be at most 16, as 8 bytes are read from a block of 24.
    std::memcpy(part.data(), block.data() + offset, part.size());
    return part;
}

// A QDV key made from two 8-byte inputs; false with the result set on failure.
class KeyMaker {
public:
    // Only a reference to the Run is kept, so the Run must outlive this object.
    KeyMaker(QByteArrayView id, QByteArrayView password, qdv::Run& run)
        : m_id(id.toByteArray()), m_password(password.toByteArray()), m_run(run)
    {
    }
    ~KeyMaker()
    {
        qdv::Wipe(m_id);
        qdv::Wipe(m_password);
    }
    KeyMaker(const KeyMaker&) = delete;
    KeyMaker& operator=(const KeyMaker&) = delete;

    // `label` and `name` must each point to 8 bytes. `step` is added to the group as the failure
    // location, so the calls of a chain need different numbers to be told apart.
    bool Make(const std::uint8_t* label, const std::uint8_t* name, Key8& out, std::uint32_t step)
    {
        if (!proc::KavQdvDataKeyCreate) {
            m_run.FailUnbound();
            return false;
        }
        char status[KAV_STATUS_SIZE] = {};
        const std::uint16_t rc = proc::KavQdvDataKeyCreate(m_id.constData(), m_password.constData(), label, name,
                                                           int32_t(out.size()), out.data(), status);
        if (rc != 0) {
            m_run.FailQdv(qdv::StatusCode(status, rc), kGroup + step);
            return false;
        }
        return true;
    }

private:
    QByteArray m_id;
    QByteArray m_password;
    qdv::Run& m_run;
};

// Base64 of the two keys; false with the result set on failure.
bool EncodeKeys(const Key8& first, const Key8& second, QByteArray& text, qdv::Run& run)
{
    std::array<std::uint8_t, 16> both;
    std::memcpy(both.data(), first.data(), 8);
    std::memcpy(both.data() + 8, second.data(), 8);
    // 16 bytes encode to 24 characters, the last two of them "==", and one more byte holds the
    // NUL.
    char encoded[25] = {};
    int32_t length = 0;
    const int32_t rc = ::KavBase64Encode(0, int32_t(both.size()), both.data(), &length, encoded);
    // The joined keys are wiped before rc is looked at, so the failure path leaves none behind.
    qdv::Wipe(both.data(), both.size());
    if (rc != 0) {
        run.Fail(kKindCard, std::uint32_t(rc), kGroup + 6);
        return false;
    }
    text = QByteArray(encoded, std::clamp<int32_t>(length, 0, 24));
    qdv::Wipe(encoded, sizeof encoded);
    return true;
}

template <std::size_t N>
void PutPassword(std::span<char, N> out, const QByteArray& text)
{
    // At most N - 1 bytes go into the zeroed buffer, which keeps a NUL at the end even when the
    // text is too long.
    const std::size_t length = std::min<std::size_t>(N - 1, std::size_t(text.size()));
    std::memset(out.data(), 0, N);
    std::memcpy(out.data(), text.constData(), length);
}

}  // namespace

QByteArray UpperAnsi(QByteArrayView text)
{
    const LeadByteSet leads = GetLeadByteSet(kCodePageAnsi);
    QByteArray upper = text.toByteArray();
    for (qsizetype i = 0; i < upper.size(); ++i) {
        const auto byte = static_cast<unsigned char>(upper[i]);
        // If the name was cut inside a double-byte character, its last byte is a lead byte; the
        // skip then simply ends the loop.
        if (leads.test(byte)) {
            ++i;  // a trail byte may look like a letter; leave it
        } else if (byte >= 'a' && byte <= 'z') {
            upper[i] = char(byte - 'a' + 'A');
        }
    }
    return upper;
}

QByteArray AdjustPasswordClasses(QByteArrayView base64)
{
    QByteArray text = base64.toByteArray();
    const qsizetype span = std::min<qsizetype>(text.size(), kLogonPassword50Length);
    std::array<int, ClassCount> counts{};
    int dominant = -1;
    // Looks for the first class to reach seven characters. If none does in a full 20, each class
    // has at most six; three classes could then fill only 18 places, so all four are present and
    // the text can stay as it is.
    for (qsizetype i = 0; i < span && dominant < 0; ++i) {
        const CharClass c = ClassOf(text[i]);
        if (++counts[c] == 7) {
            dominant = c;
        }
    }
    if (dominant < 0) {
        return text;
    }
    int seen = 0;
    for (qsizetype i = 0; i < span; ++i) {
        if (ClassOf(text[i]) != dominant) {
            continue;
        }
        // Counts only characters of the dominant class. The second, third, fourth and sixth are
        // given a new class, while the first and fifth, and those from the seventh on, are kept.
        // With 20 lower-case letters, the second stays because it already has its target class,
        // the third becomes upper case, the fourth a digit and the sixth a symbol.
        ++seen;
        CharClass target = ClassCount;
        switch (seen) {
            case 2:
                target = Lower;
                break;
            case 3:
                target = Upper;
                break;
            case 4:
                target = Digit;
                break;
            case 6:
                target = Other;
                break;
            default:
                break;
        }
        if (target != ClassCount && target != dominant) {
            text[i] = Substitute(text[i], target);
        }
    }
    return text;
}

std::uint32_t MakeLogonPassword40(QByteArrayView id, QByteArrayView password, QByteArrayView userName,
                                  std::optional<QByteArrayView> extensionCode, std::span<char, 15> out,
                                  TKavResult& result)
{
    qdv::Run run(result, kGroup);
    if (!ExtensionCodeOk(extensionCode, run)) {
        return run.Finish();
    }
    const bool withCode = extensionCode && !extensionCode->isEmpty();
    const CardSystemConfig& config = CardSystem();
    Block24 block = NameBlock(userName, 0);
    // The block now holds the name in bytes 0 to 19 and the tag in 20 to 23. The configured tag
    // must have at least 4 bytes, and the key name copied below at least 8.
    std::memcpy(block.data() + 20, config.PasswordTag.constData(), 4);
    const Key8 p1 = Part(block, 0);
    const Key8 p2 = Part(block, 8);
    const Key8 p3 = Part(block, 16);
    Key8 keyName;
    std::memcpy(keyName.data(), config.PasswordKeyName.constData(), keyName.size());

    // This variable hides the namespace of the same name, but qdv::Wipe below still compiles,
    // because a name before :: is not looked up among variables.
    KeyMaker qdv(id, password, run);
    Key8 k1{};
    Key8 k2{};
    Key8 k3{};
    Key8 code{};
    if (withCode) {
        // A short code is followed by zeros, not blanks: "AB" gives 41 42 and six zero bytes.
        std::memcpy(code.data(), extensionCode->data(), std::size_t(extensionCode->size()));
    }
    QByteArray text;
    // k1 comes from the first two parts, and k2 from the third part and k1; an extension code then
    // replaces k2 with a key made from the code and the old k2. Key8(k2) is a temporary copy, so
    // the call never reads and writes the same buffer. The && chain stops at the first failure.
    const bool ok = qdv.Make(p1.data(), p2.data(), k1, 2) && qdv.Make(p3.data(), k1.data(), k2, 3) &&
                    (!withCode || qdv.Make(code.data(), Key8(k2).data(), k2, 4)) &&
                    qdv.Make(keyName.data(), keyName.data(), k3, 5) && EncodeKeys(k2, k3, text, run);
    if (ok) {
        // 14 Base64 characters carry 84 bits: all 64 of k2 and the first 20 of k3. On failure
        // `out` is left unwritten.
        PutPassword(out, text.left(kLogonPassword40Length));
    }
    qdv::Wipe(text);
    qdv::Wipe(k1.data(), 8);
    qdv::Wipe(k2.data(), 8);
    qdv::Wipe(k3.data(), 8);
    return run.Finish();
}

std::uint32_t MakeLogonPassword50(QByteArrayView id, QByteArrayView password, QByteArrayView userName,
                                  std::optional<QByteArrayView> extensionCode, std::span<char, 21> out,
                                  TKavResult& result)
{
    qdv::Run run(result, kGroup);
    if (!ExtensionCodeOk(extensionCode, run)) {
        return run.Finish();
    }
    Block24 block = NameBlock(userName, kExtensionCodeMaxBytes);
    if (extensionCode && !extensionCode->isEmpty()) {
        // Without a code these four bytes stay blank, 20 20 20 20, while the code "AB" gives 41 42
        // 00 00. The two cases thus lead to different blocks.
        std::memset(block.data(), 0, kExtensionCodeMaxBytes);
        std::memcpy(block.data(), extensionCode->data(), std::size_t(extensionCode->size()));
    }
    const Key8 p1 = Part(block, 0);
    const Key8 p2 = Part(block, 8);
    const Key8 p3 = Part(block, 16);

    KeyMaker qdv(id, password, run);
    Key8 a{};
    Key8 b{};
    QByteArray text;
    // a and b start from the first part paired with the second and the third. Then a is remade
    // from itself and the third part, and b from itself and the new a, so the last two calls can't
    // be swapped. The temporary copies keep input and output apart.
    const bool ok = qdv.Make(p1.data(), p2.data(), a, 2) && qdv.Make(p1.data(), p3.data(), b, 3) &&
                    qdv.Make(Key8(a).data(), p3.data(), a, 4) && qdv.Make(Key8(b).data(), a.data(), b, 5) &&
                    EncodeKeys(a, b, text, run);
    if (ok) {
        // The adjustment works on the same 20 characters that are kept. They carry 120 bits, all
        // 64 of a and 56 of b, and stop short of the "==" padding.
        PutPassword(out, AdjustPasswordClasses(text).left(kLogonPassword50Length));
    }
    qdv::Wipe(text);
    qdv::Wipe(a.data(), 8);
    qdv::Wipe(b.data(), 8);
    return run.Finish();
}

namespace {

struct RecordLayout {
    int domain, user, winPassword, winPasswordSize, fullName, comment;
};
// Each offset is the sum of the sizes before it: 16 for the domain, 21 for the user, then 15 or 21
// for the password and 49 each for full name and comment. That makes 37 + 15 = 52, 52 + 49 = 101
// and 101 + 49 = 150; with 21 the total is 156. A changed size must be carried through to the
// later offsets.
constexpr RecordLayout kLayout150{0, 16, 37, 15, 52, 101};
constexpr RecordLayout kLayout156{0, 16, 37, 21, 58, 107};

void PutText(std::uint8_t* record, int offset, int size, QByteArrayView text)
{
    // The text ends at its first NUL or at size - 1 bytes. No terminator is written, so the record
    // must be zeroed before the call.
    const qsizetype nul = text.indexOf('\0');
    const qsizetype length = std::min<qsizetype>(nul < 0 ? text.size() : nul, size - 1);
    std::memcpy(record + offset, text.data(), std::size_t(length));
}

template <std::size_t N>
std::uint32_t EncryptRegistration(const LogonRegistration& row, const RecordLayout& layout,
                                  std::span<std::uint8_t, N> out, TKavResult& result)
{
    qdv::Run run(result, qdv::kGroupRegistration);
    std::array<std::uint8_t, N> plain{};
    PutText(plain.data(), layout.domain, 16, row.domain);
    PutText(plain.data(), layout.user, 21, row.userName);
    PutText(plain.data(), layout.winPassword, layout.winPasswordSize, row.winPassword);
    PutText(plain.data(), layout.fullName, 49, row.fullName);
    PutText(plain.data(), layout.comment, 49, row.comment);
    const QByteArray& key = CardSystem().RegistrationFileKey;
    int32_t length = 0;
    const int32_t rc = ::KavEncryptKey8Data(reinterpret_cast<const std::uint8_t*>(key.constData()), int32_t(N),
                                            plain.data(), out.data(), &length);
    // The plain record holds the Windows password, so it is wiped before rc is tested.
    qdv::Wipe(plain.data(), plain.size());
    if (rc != 0) {
        run.Fail(kKindCard, std::uint32_t(rc), qdv::kGroupRegistration + 1);
    }
    return run.Finish();
}

template <std::size_t WinPasswordSize>
std::uint32_t MakeEmergency(QByteArrayView date, QByteArrayView logonUser,
                            std::span<char, kEmergencyPasswordBuffer> out, QByteArrayView winPassword,
                            bool autoWinPassword, TKavResult& result)
{
    constexpr std::uint32_t kLocation = 0x08010107;
    qdv::Run run(result, qdv::kGroupEmergency);
    // The buffer size selects the procedure: 15 is 14 characters and a NUL, 21 is 20 characters
    // and a NUL.
    const auto vorda =
        WinPasswordSize == 15 ? proc::KavQloMakeEmergencyPassVorda : proc::KavQloMakeEmergencyPassVorda20Length;
    // Both procedures must be bound, even though one call uses just one of them.
    if (!vorda || !proc::KavQloMakeEmergencyPassVordaOther) {
        run.FailUnbound();
        return run.Finish();
    }
    char day[9] = {};
    std::memcpy(day, date.data(), std::min<std::size_t>(8, std::size_t(date.size())));
    char user[21] = {};
    PutText(reinterpret_cast<std::uint8_t*>(user), 0, sizeof user, logonUser);
    char win[WinPasswordSize] = {};
    PutText(reinterpret_cast<std::uint8_t*>(win), 0, WinPasswordSize, winPassword);
    // Only the second procedure takes the logon user, and it serves both password lengths. With an
    // automatic password the user name has no effect.
    const int32_t rc = autoWinPassword
                           ? vorda(day, win, out.data())
                           : proc::KavQloMakeEmergencyPassVordaOther(day, user[0] ? user : nullptr, win, out.data());
    qdv::Wipe(win, sizeof win);
    if (rc != 0) {
        run.FailQdv(std::uint32_t(rc), kLocation);
    }
    return run.Finish();
}

}  // namespace

std::uint32_t EncryptKey8Block150(const LogonRegistration& row, std::span<std::uint8_t, kRegistrationRecord40> out,
                                  TKavResult& result)
{
    // The record size N comes from the span, so the layout passed here must add up to the same
    // number of bytes.
    return EncryptRegistration(row, kLayout150, out, result);
}

std::uint32_t EncryptKey8Block156(const LogonRegistration& row, std::span<std::uint8_t, kRegistrationRecord50> out,
                                  TKavResult& result)
{
    return EncryptRegistration(row, kLayout156, out, result);
}

std::uint32_t MakeEmergencyPass(QByteArrayView date, QByteArrayView logonUser,
                                std::span<char, kEmergencyPasswordBuffer> out, QByteArrayView winPassword,
                                bool autoWinPassword, TKavResult& result)
{
    return MakeEmergency<15>(date, logonUser, out, winPassword, autoWinPassword, result);
}

std::uint32_t MakeEmergencyPass20(QByteArrayView date, QByteArrayView logonUser,
                                  std::span<char, kEmergencyPasswordBuffer> out, QByteArrayView winPassword,
                                  bool autoWinPassword, TKavResult& result)
{
    return MakeEmergency<21>(date, logonUser, out, winPassword, autoWinPassword, result);
}

}  // namespace kav
