#pragma once
// The records in core/state/kav_records.h and card/records/kav_card_records.h are
// packed, so many of their fields sit at misaligned addresses. gtest's
// comparisons take their operands by reference, and a reference must not
// bind to such a field: compare a copy, EXPECT_EQ(test::ByValue(rec.field), 1).

namespace kav::test {

template <class T>
T ByValue(T value)
{
    return value;
}

}  // namespace kav::test
