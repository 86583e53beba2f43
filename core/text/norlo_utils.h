#pragma once
// Character-level rules for UTF-16 text, wide text and code-page bytes: what
// counts as one character (a surrogate pair, a double-byte character, a UTF-8
// sequence), how character ranges map to units or bytes, and which characters
// are full width. Input limits, password checks and CSV checks build on these.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace kav {

// 1-based first and last position and their length; first is 0 when the
// start lies beyond the text.
struct CharRange {
    int first = 0;
    int last = 0;
    int length = 0;
    friend bool operator==(const CharRange&, const CharRange&) = default;
};

using LeadByteSet = std::bitset<256>;
using Ucs4Array = std::vector<char32_t>;

// The system ANSI code page saved at start (code page 932 here).
unsigned AnsiCodePage();

// True for the double-byte font character sets 128, 129, 130, 134 and 136.
bool IsDbcsCharset(int charset);

// Code page of a byte string whose own code page is ownCodePage: an empty
// string reports the system code page, and 0 means the ANSI code page.
unsigned GetStrCodePage(QByteArrayView text, unsigned ownCodePage = 0);

// Bytes that begin a double-byte character (0 = the ANSI code page); empty for
// single-byte code pages and for UTF-8.
LeadByteSet GetLeadByteSet(unsigned codePage);

// East Asian Width class 0..5 (see east_asian_width_table.h).
int GetEastAsianWidth(char32_t codePoint);

// 1-based unit position of needle in text at or after unit start; 0 when
// absent or when start lies outside 1..length.
int CharPos(QStringView needle, QStringView text, int start);
int CharPosFrom(std::u16string_view needle, std::u16string_view text, int start);

// Ranges of `count` characters from character `first` (1-based). codePage 0
// for bytes means the string's own code page.
CharRange AnsiCharToByteRange(QByteArrayView text, int first, int count, unsigned codePage = 0);
CharRange CharToUnitRange(QStringView text, int first, int count);
CharRange WideCharToUnitRange(std::u16string_view text, int first, int count);

// Substrings of a character range; never split a character.
QByteArray AnsiCharCopy(QByteArrayView text, int first, int count, unsigned codePage = 0);
QString CharCopy(QStringView text, int first, int count);
std::u16string WideCharCopy(std::u16string_view text, int first, int count);

// Whether the n-th character (1-based, lone surrogates not counted) is full
// width: fullwidth or wide, or ambiguous when ambiguousIsWide.
bool IsFullWidthChar(QStringView text, int n, bool ambiguousIsWide);
bool IsFullWidthCodePoint(char32_t codePoint, bool ambiguousIsWide);

bool IsHighSurrogate(char16_t unit);
bool IsLowSurrogate(char16_t unit);

// Character counts of code-page bytes (codePage 0: the string's own, resp.
// the ANSI code page for a NUL-terminated string).
int AnsiCharLength(QByteArrayView text, unsigned codePage = 0);
int PAnsiCharLength(const char* text, unsigned codePage = 0);

// Units that are not low surrogates: a pair counts once.
int CharLength(QStringView text);
int WideCharLength(std::u16string_view text);
int PWideCharLength(const char16_t* text);

// 2 per full-width character, 1 per other character.
int DisplayWidth(QStringView text, bool ambiguousIsWide);

// Code points of the text (pairs combined, lone surrogates dropped) and a
// terminating 0 element.
Ucs4Array StrToUcs4Array(QStringView text);

}  // namespace kav
