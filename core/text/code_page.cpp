#include "core/text/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/uset.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace kav {

void IcuConverterCloser::operator()(UConverter* converter) const
{
    ucnv_close(converter);
}

namespace {

const char* IcuName(unsigned codePage)
{
    switch (codePage == 0 ? kCodePageAnsi : codePage) {
        case 932:
            // Not the alias "cp932": ICU maps that one to a different table.
            return "windows-31j";
        case 936:
            return "windows-936";
        case 949:
            return "windows-949";
        case 950:
            return "windows-950";
        case 1252:
            return "windows-1252";
        case 20932:
            return "EUC-JP";
        case 50220:
            return "ISO-2022-JP";
        case 65001:
            return "UTF-8";
        default:
            return nullptr;
    }
}

// Converters keep state and are not thread-safe: one per code page per thread.
UConverter* CachedConverter(unsigned codePage)
{
    thread_local std::vector<std::pair<unsigned, IcuConverterPtr>> cache;
    const unsigned key = codePage == 0 ? kCodePageAnsi : codePage;
    for (auto& [cp, converter] : cache) {
        if (cp == key) {
            ucnv_reset(converter.get());
            return converter.get();
        }
    }
    IcuConverterPtr converter = OpenCodePageConverter(key);
    if (!converter) {
        return nullptr;
    }
    cache.emplace_back(key, std::move(converter));
    return cache.back().second.get();
}

// One ICU call per string: the output buffer is sized by the converter's
// bound (at most maxCharSize bytes per UTF-16 unit, or two units per byte),
// never measured first.
std::optional<QByteArray> EncodeOnce(UConverter* converter, QStringView text)
{
    const auto* src = reinterpret_cast<const UChar*>(text.utf16());
    const auto srcLength = static_cast<int32_t>(text.size());
    QByteArray out(UCNV_GET_MAX_BYTES_FOR_STRING(srcLength, ucnv_getMaxCharSize(converter)), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        ucnv_fromUChars(converter, out.data(), static_cast<int32_t>(out.size()), src, srcLength, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    out.truncate(written);
    return out;
}

std::optional<QString> DecodeOnce(UConverter* converter, QByteArrayView bytes)
{
    const auto srcLength = static_cast<int32_t>(bytes.size());
    QString out(2 * qsizetype(srcLength), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()),
                                          static_cast<int32_t>(out.size()), bytes.data(), srcLength, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    out.truncate(written);
    return out;
}

}  // namespace

IcuConverterPtr OpenCodePageConverter(unsigned codePage)
{
    const char* name = IcuName(codePage);
    if (name == nullptr) {
        return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    IcuConverterPtr converter(ucnv_open(name, &status));
    if (U_FAILURE(status) || !converter) {
        return nullptr;
    }
    ucnv_setFallback(converter.get(), false);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return converter;
}

namespace {

// ICU's table swaps three control codes (0x1A, 0x1C, 0x7F) against Windows;
// code page 932 keeps 0x00-0x7F as themselves, so that range never goes
// through ICU.
bool IsShiftJis(unsigned codePage)
{
    return (codePage == 0 ? kCodePageAnsi : codePage) == 932;
}

bool IsShiftJisLead(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

std::optional<QByteArray> EncodeChecked(UConverter* converter, QStringView text)
{
    std::optional<QByteArray> bytes = EncodeOnce(converter, text);
    if (!bytes) {
        return std::nullopt;
    }
    // The mapping must hold both ways: a character that would read back as
    // another one is as lost as one that has no mapping.
    ucnv_reset(converter);
    const std::optional<QString> back = DecodeOnce(converter, *bytes);
    if (!back || *back != text) {
        return std::nullopt;
    }
    return bytes;
}

// The characters that code page 932 maps both ways, so that a converted run
// is checked by a look-up instead of being decoded again; frozen, so threads
// share it.
const USet* ShiftJisRoundTrips()
{
    static const USet* const set = [] {
        USet* roundTrips = uset_openEmpty();
        UErrorCode status = U_ZERO_ERROR;
        const IcuConverterPtr converter = OpenCodePageConverter(kCodePageAnsi);
        if (converter) {
            ucnv_getUnicodeSet(converter.get(), roundTrips, UCNV_ROUNDTRIP_SET, &status);
        }
        if (!converter || U_FAILURE(status)) {
            uset_clear(roundTrips);
        }
        uset_freeze(roundTrips);
        return roundTrips;
    }();
    return set;
}

// ASCII is copied and each run of other characters converted straight into
// one buffer sized by the bound of the whole string.
std::optional<QByteArray> EncodeShiftJis(UConverter* converter, QStringView text)
{
    const USet* roundTrips = ShiftJisRoundTrips();
    const auto length = static_cast<int32_t>(text.size());
    QByteArray out(UCNV_GET_MAX_BYTES_FOR_STRING(length, ucnv_getMaxCharSize(converter)), Qt::Uninitialized);
    const auto* units = reinterpret_cast<const UChar*>(text.utf16());
    char* bytes = out.data();
    int32_t written = 0;
    int32_t i = 0;
    while (i < length) {
        if (units[i] < 0x80) {
            bytes[written++] = char(units[i++]);
            continue;
        }
        int32_t end = i;
        while (end < length && units[end] >= 0x80) {
            ++end;
        }
        // A character that would read back as another one is as lost as one
        // that has no mapping.
        if (uset_span(roundTrips, units + i, end - i, USET_SPAN_CONTAINED) != end - i) {
            return std::nullopt;
        }
        UErrorCode status = U_ZERO_ERROR;
        written += ucnv_fromUChars(converter, bytes + written, static_cast<int32_t>(out.size()) - written,
                                   units + i, end - i, &status);
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        i = end;
    }
    out.truncate(written);
    return out;
}

std::optional<QString> DecodeShiftJis(UConverter* converter, QByteArrayView bytes)
{
    // Two UTF-16 units per byte at most, as ICU documents.
    const auto length = static_cast<int32_t>(bytes.size());
    QString out(2 * qsizetype(length), Qt::Uninitialized);
    auto* units = reinterpret_cast<UChar*>(out.data());
    int32_t written = 0;
    int32_t i = 0;
    while (i < length) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            units[written++] = byte;
            ++i;
            continue;
        }
        // A run of non-ASCII characters; a lead byte takes its trail byte
        // along, whatever it is, so trail bytes in 0x40-0x7E stay inside.
        int32_t end = i;
        while (end < length) {
            const auto b = static_cast<unsigned char>(bytes[end]);
            if (b < 0x80) {
                break;
            }
            end += IsShiftJisLead(b) ? 2 : 1;
        }
        end = std::min(end, length);
        UErrorCode status = U_ZERO_ERROR;
        written += ucnv_toUChars(converter, units + written, static_cast<int32_t>(out.size()) - written,
                                 bytes.data() + i, end - i, &status);
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        i = end;
    }
    out.truncate(written);
    return out;
}

}  // namespace

std::optional<QByteArray> EncodeCodePage(QStringView text, unsigned codePage)
{
    if (text.isEmpty()) {
        return QByteArray();
    }
    UConverter* converter = CachedConverter(codePage);
    if (converter == nullptr) {
        return std::nullopt;
    }
    if (IsShiftJis(codePage)) {
        return EncodeShiftJis(converter, text);
    }
    return EncodeChecked(converter, text);
}

std::optional<QString> DecodeCodePage(QByteArrayView bytes, unsigned codePage)
{
    if (bytes.isEmpty()) {
        return QString();
    }
    UConverter* converter = CachedConverter(codePage);
    if (converter == nullptr) {
        return std::nullopt;
    }
    if (IsShiftJis(codePage)) {
        return DecodeShiftJis(converter, bytes);
    }
    return DecodeOnce(converter, bytes);
}

}  // namespace kav
