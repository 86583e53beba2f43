#include "core/text/norlo_utils.h"

#include "core/text/code_page.h"
#include "core/text/east_asian_width_table.h"

#include <algorithm>
#include <cstring>

namespace kav {

namespace {

std::u16string_view Units(QStringView text)
{
    return {text.utf16(), static_cast<std::size_t>(text.size())};
}

bool IsUtf8Continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// One step of a walk over a text: where the character at a position ends
// (inclusive), whether it counts as a character, and whether the walk must
// stop after it (its second half is the terminator).
struct CharStep {
    int end = 0;
    bool counts = true;
    bool stopAfter = false;
};

// The shared range walk: counts characters from 1, notes the first unit or
// byte of character `first` and the last of character first + count - 1.
template <typename Unit, typename StepFn>
CharRange WalkCharRange(const Unit* text, int length, int first, int count, StepFn step)
{
    if (length == 0) {
        return {first, first + count - 1, count};
    }
    if (count < 1) {
        // No character asked for; an empty range rather than the rest of the text.
        return {};
    }
    CharRange range;
    bool lastKnown = false;
    int k = 0;
    int pos = 0;
    while (pos < length && text[pos] != 0 && !lastKnown && k - first < count) {
        const CharStep s = step(pos);
        if (s.counts) {
            ++k;
            if (k == first) {
                range.first = pos + 1;
            }
            if (k == first + count - 1) {
                range.last = s.end + 1;
                lastKnown = true;
            }
        }
        pos = s.end + 1;
        if (s.stopAfter) {
            break;
        }
    }
    if (!lastKnown) {
        range.last = length;
    }
    range.length = range.last - range.first + 1;
    return range;
}

CharRange Utf16Range(std::u16string_view text, int first, int count)
{
    const int length = static_cast<int>(text.size());
    return WalkCharRange(text.data(), length, first, count, [&](int pos) {
        CharStep s{pos};
        if (IsHighSurrogate(text[pos]) && pos + 1 < length) {
            if (text[pos + 1] == 0) {
                s.stopAfter = true;
            } else if (IsLowSurrogate(text[pos + 1])) {
                s.end = pos + 1;
            }
        }
        return s;
    });
}

// Units of an inclusive 1-based range, empty when the range's first is 0.
template <typename View>
View RangeSlice(View text, const CharRange& range)
{
    if (range.first < 1 || range.length < 1 || range.first > static_cast<int>(text.size())) {
        return View();
    }
    const auto from = static_cast<std::size_t>(range.first - 1);
    return text.substr(from, std::min<std::size_t>(static_cast<std::size_t>(range.length), text.size() - from));
}

int CountNonLowSurrogates(std::u16string_view text)
{
    return static_cast<int>(std::count_if(text.begin(), text.end(), [](char16_t u) { return !IsLowSurrogate(u); }));
}

int CharPosIn(std::u16string_view needle, std::u16string_view text, int start)
{
    if (needle.empty() || start < 1 || start > static_cast<int>(text.size())) {
        return 0;
    }
    const std::size_t found = text.find(needle, static_cast<std::size_t>(start - 1));
    return found == std::u16string_view::npos ? 0 : static_cast<int>(found) + 1;
}

// Character count of code-page bytes up to `length` or the first NUL.
int CountAnsiChars(const char* text, std::size_t length, unsigned codePage)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    int chars = 0;
    if (codePage == kCodePageUtf8) {
        for (std::size_t i = 0; i < length && bytes[i] != 0; ++i) {
            chars += IsUtf8Continuation(bytes[i]) ? 0 : 1;
        }
        return chars;
    }
    const LeadByteSet lead = GetLeadByteSet(codePage);
    std::size_t i = 0;
    while (i < length && bytes[i] != 0) {
        ++chars;
        i += (lead[bytes[i]] && i + 1 < length && bytes[i + 1] != 0) ? 2 : 1;
    }
    return chars;
}

unsigned ResolveCodePage(unsigned codePage)
{
    return codePage == 0 ? AnsiCodePage() : codePage;
}

}  // namespace

unsigned AnsiCodePage()
{
    return kCodePageAnsi;
}

bool IsDbcsCharset(int charset)
{
    return charset == 128 || charset == 129 || charset == 130 || charset == 134 || charset == 136;
}

unsigned GetStrCodePage(QByteArrayView text, unsigned ownCodePage)
{
    if (text.isEmpty()) {
        return AnsiCodePage();
    }
    return ResolveCodePage(ownCodePage);
}

LeadByteSet GetLeadByteSet(unsigned codePage)
{
    struct ByteRange {
        unsigned char first;
        unsigned char last;
    };
    struct CodePageLeads {
        unsigned codePage;
        ByteRange ranges[3];
    };
    // Lead-byte ranges of the double-byte code pages; a {0, 0} pair ends a list.
    static constexpr CodePageLeads kLeads[] = {
        {932, {{0x81, 0x9F}, {0xE0, 0xFC}, {0, 0}}},
        {936, {{0x81, 0xFE}, {0, 0}, {0, 0}}},
        {949, {{0x81, 0xFE}, {0, 0}, {0, 0}}},
        {950, {{0x81, 0xFE}, {0, 0}, {0, 0}}},
        {1361, {{0x84, 0xD3}, {0xD8, 0xDE}, {0xE0, 0xF9}}},
    };
    LeadByteSet set;
    const unsigned cp = ResolveCodePage(codePage);
    for (const CodePageLeads& entry : kLeads) {
        if (entry.codePage != cp) {
            continue;
        }
        for (const ByteRange& r : entry.ranges) {
            if (r.first == 0 && r.last == 0) {
                break;
            }
            for (unsigned b = r.first; b <= r.last; ++b) {
                set.set(b);
            }
        }
    }
    return set;
}

int GetEastAsianWidth(char32_t codePoint)
{
    const auto it = std::upper_bound(kEastAsianWidthRanges.begin(), kEastAsianWidthRanges.end(), codePoint,
                                     [](char32_t cp, const EastAsianWidthRange& r) { return cp < r.first; });
    if (it == kEastAsianWidthRanges.begin()) {
        return kEawNeutral;
    }
    const EastAsianWidthRange& range = *(it - 1);
    return codePoint <= range.last ? range.widthClass : kEawNeutral;
}

int CharPos(QStringView needle, QStringView text, int start)
{
    return CharPosIn(Units(needle), Units(text), start);
}

int CharPosFrom(std::u16string_view needle, std::u16string_view text, int start)
{
    return CharPosIn(needle, text, start);
}

CharRange AnsiCharToByteRange(QByteArrayView text, int first, int count, unsigned codePage)
{
    const unsigned cp = codePage == 0 ? GetStrCodePage(text) : codePage;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const int length = static_cast<int>(text.size());
    if (cp == kCodePageUtf8) {
        return WalkCharRange(bytes, length, first, count, [&](int pos) {
            CharStep s{pos};
            const unsigned char b = bytes[pos];
            if (IsUtf8Continuation(b)) {
                s.counts = false;
            } else if ((b & 0xC0) == 0xC0) {
                int ones = 0;
                while (ones < 8 && (b & (0x80 >> ones)) != 0) {
                    ++ones;
                }
                s.end = std::min(pos + std::min(ones, 6) - 1, length - 1);
            }
            return s;
        });
    }
    const LeadByteSet lead = GetLeadByteSet(cp);
    if (lead.none()) {
        return {first, first + count - 1, count};
    }
    return WalkCharRange(bytes, length, first, count, [&](int pos) {
        CharStep s{pos};
        if (lead[bytes[pos]] && pos + 1 < length) {
            if (bytes[pos + 1] == 0) {
                s.stopAfter = true;
            } else {
                s.end = pos + 1;
            }
        }
        return s;
    });
}

CharRange CharToUnitRange(QStringView text, int first, int count)
{
    return Utf16Range(Units(text), first, count);
}

CharRange WideCharToUnitRange(std::u16string_view text, int first, int count)
{
    return Utf16Range(text, first, count);
}

QByteArray AnsiCharCopy(QByteArrayView text, int first, int count, unsigned codePage)
{
    const CharRange range = AnsiCharToByteRange(text, first, count, codePage);
    const std::string_view bytes(text.data(), static_cast<std::size_t>(text.size()));
    const std::string_view slice = RangeSlice(bytes, range);
    return QByteArray(slice.data(), static_cast<qsizetype>(slice.size()));
}

QString CharCopy(QStringView text, int first, int count)
{
    const std::u16string_view slice = RangeSlice(Units(text), CharToUnitRange(text, first, count));
    return QString(reinterpret_cast<const QChar*>(slice.data()), static_cast<qsizetype>(slice.size()));
}

std::u16string WideCharCopy(std::u16string_view text, int first, int count)
{
    return std::u16string(RangeSlice(text, WideCharToUnitRange(text, first, count)));
}

bool IsFullWidthCodePoint(char32_t codePoint, bool ambiguousIsWide)
{
    const int width = GetEastAsianWidth(codePoint);
    return width == kEawFullwidth || width == kEawWide || (ambiguousIsWide && width == kEawAmbiguous);
}

bool IsFullWidthChar(QStringView text, int n, bool ambiguousIsWide)
{
    const Ucs4Array codePoints = StrToUcs4Array(text);
    const int count = static_cast<int>(codePoints.size()) - 1;
    if (n < 1 || n > count) {
        return false;
    }
    return IsFullWidthCodePoint(codePoints[static_cast<std::size_t>(n - 1)], ambiguousIsWide);
}

bool IsHighSurrogate(char16_t unit)
{
    return (unit >> 8) >= 0xD8 && (unit >> 8) <= 0xDB;
}

bool IsLowSurrogate(char16_t unit)
{
    return (unit >> 8) >= 0xDC && (unit >> 8) <= 0xDF;
}

int AnsiCharLength(QByteArrayView text, unsigned codePage)
{
    const unsigned cp = codePage == 0 ? GetStrCodePage(text) : codePage;
    return CountAnsiChars(text.data(), static_cast<std::size_t>(text.size()), cp);
}

int PAnsiCharLength(const char* text, unsigned codePage)
{
    if (text == nullptr) {
        return 0;
    }
    return CountAnsiChars(text, std::strlen(text), ResolveCodePage(codePage));
}

int CharLength(QStringView text)
{
    return CountNonLowSurrogates(Units(text));
}

int WideCharLength(std::u16string_view text)
{
    return CountNonLowSurrogates(text);
}

int PWideCharLength(const char16_t* text)
{
    return text == nullptr ? 0 : CountNonLowSurrogates(std::u16string_view(text));
}

int DisplayWidth(QStringView text, bool ambiguousIsWide)
{
    int width = 0;
    for (const char32_t codePoint : StrToUcs4Array(text)) {
        if (codePoint != 0) {
            width += IsFullWidthCodePoint(codePoint, ambiguousIsWide) ? 2 : 1;
        }
    }
    return width;
}

Ucs4Array StrToUcs4Array(QStringView text)
{
    Ucs4Array codePoints;
    codePoints.reserve(static_cast<std::size_t>(text.size()) + 1);
    const std::u16string_view units = Units(text);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        if (IsHighSurrogate(u)) {
            if (i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
                codePoints.push_back(0x10000 + ((static_cast<char32_t>(u & 0x3FF)) << 10) + (units[i + 1] & 0x3FF));
                ++i;
            }
        } else if (!IsLowSurrogate(u)) {
            codePoints.push_back(u);
        }
    }
    codePoints.push_back(0);
    return codePoints;
}

}  // namespace kav
