#pragma once
// Text helpers of the queries: quoting a text for an SQL literal and turning
// a search text with the wildcards "*" and "?" into a LIKE pattern.

#include <QString>

namespace kav {

// Every "'" doubled.
QString QuoteSqlText(const QString& text);

// "*" becomes "%" and "?" becomes "_"; the text changes only when one was
// found. Returns whether one was found.
bool ConvertWildcards(QString& text);

// False for an empty text and for a text without "*" or "?" (the caller
// compares with "="). Otherwise the text becomes a LIKE pattern and the
// result is true; when the text also held "%" or "_", they (and "$") are
// escaped with "$" first and escaped is set (the caller adds " ESCAPE '$'").
bool EscapeLikePattern(QString& text, bool& escaped);

}  // namespace kav
