#pragma once
// The rules of the start-up login: the blank-field check, the QDV check of
// the B administrator and where the focus goes after each failure. The
// dialog (card/ui/startup_form) only shows what these return. The ID and the
// password are never shown in a message and never logged.

#include <QString>

#include "core/result/kav_message.h"

namespace kav {

enum class LoginFocus { Stay, Id, Password };

struct LoginOutcome {
    bool ok = false;
    QString error;  // the message to show; empty on success
    LoginFocus focus = LoginFocus::Stay;
    bool selectAll = false;  // select the focused edit's whole text
    TKavResult result;       // of the QDV check, when it ran
};

// TFormStartup.CheckInputData: false with the message and the field to focus
// when the ID or the password is blank (trimmed only for this test).
[[nodiscard]] bool CheckStartupInput(const QString& id, const QString& password, QString& error, LoginFocus& focus);

// Where the focus goes after a failed QDV check.
[[nodiscard]] LoginFocus FocusAfterLoginFailure(const TKavResult& result);

// The whole login: the blank-field check, the code-page check of both texts,
// QdvCheckBAdmin and, on success, the start-up values in the global state
// (gAdminId, gAdminPassword, gQdvNo, gStartupKeyId). On failure the start-up
// values are left cleared.
[[nodiscard]] LoginOutcome RunStartupLogin(const QString& id, const QString& password);

}  // namespace kav
