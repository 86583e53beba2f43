#pragma once
// Comma text of the stored name lists (excluded extension areas, fixed logon
// groups): items joined by ","; an item holding a blank, a control character,
// a comma or a double quote is enclosed in double quotes, its quotes doubled.

#include <QString>
#include <QStringList>

namespace kav {

QString ToCommaText(const QStringList& items);
// Splits comma text. Strict: only commas separate items; otherwise blanks and
// control characters outside double quotes separate them too.
QStringList FromCommaText(const QString& text, bool strict = true);

}  // namespace kav
