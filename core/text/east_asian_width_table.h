#pragma once
// The East Asian Width ranges that decide which characters are full width.

#include <array>
#include <cstddef>

namespace kav {

// Classes as GetEastAsianWidth reports them.
enum EastAsianWidthClass : int {
    kEawNeutral = 0,
    kEawFullwidth = 1,
    kEawHalfwidth = 2,
    kEawWide = 3,
    kEawNarrow = 4,
    kEawAmbiguous = 5,
};

struct EastAsianWidthRange {
    char32_t first;
    char32_t last;
    EastAsianWidthClass widthClass;
};

inline constexpr std::size_t kEastAsianWidthRangeCount = 205;

// Sorted by first code point, not overlapping.
extern const std::array<EastAsianWidthRange, kEastAsianWidthRangeCount> kEastAsianWidthRanges;

}  // namespace kav
