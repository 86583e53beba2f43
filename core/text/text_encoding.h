#pragma once
// A guess of an input file's text encoding from its first bytes. The callers
// accept only code page 932 and plain ASCII (reported as 1252).

#include <QByteArrayView>
#include <QString>
#include <cstddef>
#include <optional>

namespace kav {

inline constexpr int kEncodingNotText = 0;
inline constexpr int kEncodingJapaneseUndecided = 2;  // Shift_JIS or EUC-JP
inline constexpr int kEncodingShiftJis = 932;
inline constexpr int kEncodingUtf16Le = 1200;
inline constexpr int kEncodingUtf16Be = 1201;
inline constexpr int kEncodingAscii = 1252;
inline constexpr int kEncodingEucJp = 20932;
inline constexpr int kEncodingIso2022Jp = 50220;
inline constexpr int kEncodingUtf8Bom = 65001;
inline constexpr int kEncodingUtf8 = 65002;

// How many bytes of a file the guess looks at.
inline constexpr std::size_t kEncodingSampleSize = 512;

// The guess over a buffer: the first byte that decides wins.
int DetectBufferEncoding(const unsigned char* bytes, std::size_t length);
int DetectBufferEncoding(QByteArrayView bytes);

// The guess over the first 512 bytes of a file; nothing when it is no regular
// file (opened without blocking) or cannot be read.
[[nodiscard]] std::optional<int> DetectFileEncoding(const QString& path);

}  // namespace kav
