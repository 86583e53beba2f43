#pragma once
// The characters a Kav user name or a logon alias may not hold: both become
// parts of file names (history, logon files), so every program that takes
// them in refuses the same characters with the same message.

#include <QString>
#include <QStringView>

namespace kav {

// Whether the text holds one of \ / : , ; * ? " < > |.
[[nodiscard]] bool HasRefusedNameChar(QStringView text);

// The refusal of such a character in the field `what`: what + "に \ / : , ;
// * ? " < > | を含める事はできません。".
[[nodiscard]] QString RefusedNameCharMessage(const QString& what);

}  // namespace kav
