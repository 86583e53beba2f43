#pragma once
// The checks a new Kav user name passes before it is stored: the name also
// becomes part of file names (history, logon files), so the characters a
// file name cannot hold are refused, and it must fit the 20 bytes of its
// field in code page 932.

#include <QString>
#include <QStringView>

namespace kav {

// Whether the text holds one of \ / : , ; * ? " < > |: the characters a user
// name or a logon alias may not hold, wherever it is entered.
[[nodiscard]] bool HasRefusedNameChar(QStringView text);

// The refusal of such a character in the field `what`: what + "に \ / : , ;
// * ? " < > | を含める事はできません。".
[[nodiscard]] QString RefusedNameCharMessage(const QString& what);

struct UserNameCheck {
    bool ok = true;
    QString message;
};

// A trimmed name: not empty, no refused character, in code page 932 and at
// most 20 bytes there. `fieldName` names the field in the Unicode message.
// Whether the name is free is the database's question (CheckKavUserNameFree).
[[nodiscard]] UserNameCheck CheckNewUserNameText(const QString& name, const QString& fieldName);

}  // namespace kav
