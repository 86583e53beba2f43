/*
 * Checks the B administrator's ID and password and fills the start-up values in the global state.
 * RunStartupLogin tests for blank fields, clears the old values, encodes both texts, asks
 * QdvCheckBAdmin and copies the two texts only after it returns 0. Errors come back with the field
 * to focus, which after a failed check FocusAfterLoginFailure picks from the result's kind and
 * code.
 */
#include "card/qdv/startup_login.h"

#include <cstring>
#include <optional>
#include <span>

#include "card/qdv/kav_qdv.h"
#include "card/qdv/qdv_call.h"
#include "core/text/code_page.h"
#include "core/state/kav_global.h"
#include "core/text/kav_text.h"

namespace kav {
namespace {

// QDV statuses of the B-administrator check; only the last two digits count.
constexpr std::uint32_t kQdvNoSuchId = 0x14;
constexpr std::uint32_t kQdvWrongPassword = 0x15;
constexpr std::uint32_t kQdvPasswordInvalid = 0x16;

void ClearStartupValues()
{
    qdv::Wipe(gAdminId, sizeof gAdminId);
    qdv::Wipe(gAdminPassword, sizeof gAdminPassword);
    qdv::Wipe(gQdvNo, sizeof gQdvNo);
    qdv::Wipe(gStartupKeyId, sizeof gStartupKeyId);
}

// Wipes the converted text when the login is done with it.
struct SecretBytes {
    std::optional<QByteArray> bytes;
    ~SecretBytes()
    {
        if (bytes) {
            qdv::Wipe(*bytes);
        }
    }
};

}  // namespace

// The ID is tested first, so with both fields blank the message and the focus are for the ID. On
// success error and focus are left untouched.
bool CheckStartupInput(const QString& id, const QString& password, QString& error, LoginFocus& focus)
{
    if (id.trimmed().isEmpty()) {
        error = QString::fromUtf8("B管理者IDを入力してください。");
        focus = LoginFocus::Id;
        return false;
    }
    if (password.trimmed().isEmpty()) {
        error = QString::fromUtf8("B管理者パスワードを入力してください。");
        focus = LoginFocus::Password;
        return false;
    }
    return true;
}

LoginFocus FocusAfterLoginFailure(const TKavResult& result)
{
    if (result.Kind == kKindCheck && result.Code == kCheckNotBAdmin) {
        return LoginFocus::Id;
    }
    if (result.Kind == kKindQdv) {
        // Only the low byte is compared: a code of 0x0115 counts as 0x15 and moves the focus to
        // the password.
        switch (result.Code & 0xFF) {
            case kQdvNoSuchId:
                return LoginFocus::Id;
            case kQdvWrongPassword:
            case kQdvPasswordInvalid:
                return LoginFocus::Password;
            default:
                break;
        }
    }
    return LoginFocus::Stay;
}

LoginOutcome RunStartupLogin(const QString& id, const QString& password)
{
    LoginOutcome outcome;
    if (!CheckStartupInput(id, password, outcome.error, outcome.focus)) {
        return outcome;
    }
    // Comes before the encoding, so a text that cannot be converted returns with no values of an
    // earlier login left.
    ClearStartupValues();
    SecretBytes idBytes{EncodeCodePage(id, kCodePageAnsi)};
    SecretBytes passwordBytes{EncodeCodePage(password, kCodePageAnsi)};
    if (!idBytes.bytes) {
        outcome.error = UnicodeCharMessage(QString::fromUtf8("B管理者ID"));
        outcome.focus = LoginFocus::Id;
        outcome.selectAll = true;
        return outcome;
    }
    if (!passwordBytes.bytes) {
        outcome.error = UnicodeCharMessage(QString::fromUtf8("B管理者パスワード"));
        outcome.focus = LoginFocus::Password;
        outcome.selectAll = true;
        return outcome;
    }
    // Texts longer than the buffers are refused by the check's own length test.
    if (QdvCheckBAdmin(*idBytes.bytes, *passwordBytes.bytes, std::span<char, 6>(gQdvNo),
                       std::span<char, 8>(gStartupKeyId, 8), outcome.result) != 0) {
        // QdvCheckBAdmin was handed gQdvNo and gStartupKeyId as output, so they are cleared again
        // in case it wrote to them before failing.
        ClearStartupValues();
        GetErrorMessage(outcome.result, outcome.error);
        outcome.focus = FocusAfterLoginFailure(outcome.result);
        outcome.selectAll = outcome.focus != LoginFocus::Stay;
        return outcome;
    }
    // Both fit: the check refused anything longer than 8 and 10 bytes.
    std::memcpy(gAdminId, idBytes.bytes->constData(), std::size_t(idBytes.bytes->size()));
    // memcpy adds no NUL; the zeros behind the text come from ClearStartupValues, so a short
    // password leaves no rest of a longer earlier one.
    std::memcpy(gAdminPassword, passwordBytes.bytes->constData(), std::size_t(passwordBytes.bytes->size()));
    outcome.ok = true;
    return outcome;
}

}  // namespace kav
