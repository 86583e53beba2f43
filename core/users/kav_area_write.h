#pragma once
// The four area writers: one row of an area table written in a mode (1
// insert, 2 update, 3 delete) for an issue state S (the current issue state,
// or 50 for a history copy into the table's _log twin). They run on the batch
// connection; 0, or 9 with the table's message.

#include "core/state/kav_records.h"

#include <QString>

namespace kav {

inline constexpr int kWriteNothing = 0;
inline constexpr int kWriteInsert = 1;
inline constexpr int kWriteUpdate = 2;
inline constexpr int kWriteDelete = 3;

// S of a history copy.
inline constexpr int kHistoryCopy = 50;

[[nodiscard]] int WriteStdRow(TKavStdRow& row, int mode, int issueState, QString& message);
[[nodiscard]] int WriteLogonRow(TKavLogonRow& row, int mode, int issueState, QString& message);
[[nodiscard]] int WriteUAreaRow(TKavUAreaRow& row, int mode, int issueState, QString& message);
[[nodiscard]] int WriteExtRow(TKavExtRow& row, int mode, int issueState, QString& message);

// Whether a writer handed out a new id since the last call (the counters are
// then written back once per user).
bool TakeCountersChanged();
// Marks the counters as changed (the user writer's own ids).
void MarkCountersChanged();

}  // namespace kav
