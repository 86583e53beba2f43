#include "core/text/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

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

std::optional<QByteArray> EncodeCodePage(QStringView text, unsigned codePage)
{
    if (text.isEmpty()) {
        return QByteArray();
    }
    UConverter* converter = CachedConverter(codePage);
    if (converter == nullptr) {
        return std::nullopt;
    }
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

std::optional<QString> DecodeCodePage(QByteArrayView bytes, unsigned codePage)
{
    if (bytes.isEmpty()) {
        return QString();
    }
    UConverter* converter = CachedConverter(codePage);
    if (converter == nullptr) {
        return std::nullopt;
    }
    return DecodeOnce(converter, bytes);
}

}  // namespace kav
