#include "core/text/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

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

std::optional<QByteArray> EncodeOnce(UConverter* converter, QStringView text)
{
    const auto* src = reinterpret_cast<const UChar*>(text.utf16());
    const auto srcLength = static_cast<int32_t>(text.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = ucnv_fromUChars(converter, nullptr, 0, src, srcLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    QByteArray out(needed, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    ucnv_reset(converter);
    ucnv_fromUChars(converter, out.data(), needed, src, srcLength, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    return out;
}

std::optional<QString> DecodeOnce(UConverter* converter, QByteArrayView bytes)
{
    const auto srcLength = static_cast<int32_t>(bytes.size());
    UErrorCode status = U_ZERO_ERROR;
    const int32_t needed = ucnv_toUChars(converter, nullptr, 0, bytes.data(), srcLength, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) {
        return std::nullopt;
    }
    QString out(needed, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    ucnv_reset(converter);
    ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), needed, bytes.data(), srcLength, &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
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

std::optional<QByteArray> EncodeShiftJis(UConverter* converter, QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i].unicode() < 0x80) {
            out.append(char(text[i].unicode()));
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && text[end].unicode() >= 0x80) {
            ++end;
        }
        ucnv_reset(converter);
        const std::optional<QByteArray> run = EncodeChecked(converter, text.sliced(i, end - i));
        if (!run) {
            return std::nullopt;
        }
        out.append(*run);
        i = end;
    }
    return out;
}

std::optional<QString> DecodeShiftJis(UConverter* converter, QByteArrayView bytes)
{
    QString out;
    out.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            out.append(QChar(byte));
            ++i;
            continue;
        }
        // A run of non-ASCII characters; a lead byte takes its trail byte
        // along, whatever it is, so trail bytes in 0x40-0x7E stay inside.
        qsizetype end = i;
        while (end < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[end]);
            if (b < 0x80) {
                break;
            }
            end += IsShiftJisLead(b) ? 2 : 1;
        }
        end = std::min(end, bytes.size());
        ucnv_reset(converter);
        const std::optional<QString> run = DecodeOnce(converter, bytes.sliced(i, end - i));
        if (!run) {
            return std::nullopt;
        }
        out.append(*run);
        i = end;
    }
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
