#pragma once
// The 17-byte code-page-932 password buffers of a card dialog, and the ones
// that the password change, the continuous issue and the read-back keep for
// the program's run so that their next opening offers the passwords again.
// They live in this process's memory only: nothing writes them to a file,
// the registry or a log.

namespace kav {

struct PasswordBuffers {
    char currentIssuer[17] = {};
    char newIssuer[17] = {};
    char owner[17] = {};
    // Wipes all three, also where the compiler sees no later read.
    void Clear();
};

// The dialogs that keep the passwords their input check last took.
enum class PasswordDialog { UpdatePass, Continue, KeyRead };

// The passwords the dialog's input check last took; empty until it took some.
[[nodiscard]] PasswordBuffers& KeptPasswords(PasswordDialog dialog);
// Wipes the kept passwords of every dialog.
void ForgetKeptPasswords();

}  // namespace kav
