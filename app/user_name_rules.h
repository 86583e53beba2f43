#pragma once
// The checks a new Kav user name passes before it is stored: the name also
// becomes part of file names (history, logon files), so the characters a
// file name cannot hold are refused, and it must fit the 20 bytes of its
// field in code page 932.

#include <QString>

namespace kav {

struct UserNameCheck {
    bool ok = true;
    QString message;
};

// A trimmed name: not empty, no refused character, in code page 932 and at
// most 20 bytes there. `fieldName` names the field in the Unicode message.
// Whether the name is free is the database's question (CheckKavUserNameFree).
[[nodiscard]] UserNameCheck CheckNewUserNameText(const QString& name, const QString& fieldName);

}  // namespace kav
