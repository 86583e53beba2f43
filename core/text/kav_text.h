#pragma once
// Text routines shared by the dialogs: password and confirmation checks,
// "yyyymmdd" date buffers, fixed code-page buffers of the records, and the
// locale-aware comparison of the sorted lists.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringView>
#include <span>

namespace kav {

// Password checks in this order: empty, fewer than 8 characters (a surrogate
// pair counts once), any full-width character. False with the message of the
// first failing check.
[[nodiscard]] bool CheckIssuerPassword(QStringView password, QString& message);
[[nodiscard]] bool CheckOwnerPassword(QStringView password, QString& message);

// Confirmation empty, or not exactly equal to the password.
[[nodiscard]] bool CheckIssuerConfirmPassword(QStringView password, QStringView confirmation, QString& message);
[[nodiscard]] bool CheckOwnerConfirmPassword(QStringView password, QStringView confirmation, QString& message);

// False when one of the first `count` characters is full width (ambiguous
// width counts as wide).
[[nodiscard]] bool HasNoFullWidthChar(QStringView text, int count);

// "yyyymmdd" and its NUL into a buffer of at least 9 bytes; false when it does
// not fit or the date is invalid.
[[nodiscard]] bool DateToYmdBuf(std::span<char> buffer, const QDate& date);
// Exactly eight digits forming a valid date; false otherwise.
[[nodiscard]] bool YmdBufToDate(QDate& date, std::span<const char> buffer);

// "0" and the digit for '1'..'9'; "00" for anything else.
QString DigitToText2(QChar digit);

// Writes the text and a NUL in the code page into the buffer and zero-fills
// the rest. False, with the buffer untouched, when a character is not in the
// code page or the text and its NUL do not fit.
[[nodiscard]] bool StrToAnsiBuf(unsigned codePage, std::span<char> buffer, QStringView text);
// The refusal of a field whose text is not in code page 932.
QString UnicodeCharMessage(const QString& fieldName);
// The buffer up to its first NUL (or its end) read in the code page; empty
// when it is not valid there.
QString AnsiBufToStr(unsigned codePage, std::span<const char> buffer);

// -1, 0 or 1 by the collation of the user's locale.
int CompareTextLocale(QStringView a, QStringView b);
// The sort key of the same collation: two keys compared bytewise order as
// CompareTextLocale orders their texts (sorting many rows makes each key once).
QByteArray CollationKeyLocale(QStringView text);

}  // namespace kav
