#pragma once
// Conversions between UTF-16 text and code-page bytes. Every conversion of the
// programs goes through here so that there is one rule: code page 932 is ICU's
// "windows-31j" table, and a character that does not come back unchanged is
// refused rather than replaced by a best-fit or default character.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>

struct UConverter;

namespace kav {

// The system ANSI code page the programs were written for.
inline constexpr unsigned kCodePageAnsi = 932;
inline constexpr unsigned kCodePageLatin1 = 1252;
inline constexpr unsigned kCodePageUtf8 = 65001;

struct IcuConverterCloser {
    void operator()(UConverter* converter) const;
};
using IcuConverterPtr = std::unique_ptr<UConverter, IcuConverterCloser>;

// A converter for a Windows code page number (0 = the ANSI code page) that
// stops on every unmappable or malformed character; null for a code page we
// do not know.
[[nodiscard]] IcuConverterPtr OpenCodePageConverter(unsigned codePage);

// The text in the code page, without a terminating NUL; nothing when a
// character has no round-trip mapping.
[[nodiscard]] std::optional<QByteArray> EncodeCodePage(QStringView text, unsigned codePage);

// The bytes read in the code page; nothing when they are not valid there.
[[nodiscard]] std::optional<QString> DecodeCodePage(QByteArrayView bytes, unsigned codePage);

}  // namespace kav
