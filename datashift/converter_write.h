#pragma once
// The converter's writers: a checked line's rows stored as inserts only, in
// the issue state the line gives (0: main tables; 10: main tables and their
// history twins). Unlike tokendesk's writes, every call of a table's writer
// takes a value of that table's id counter, a history copy's too, so a
// converted database continues from the counters the card system expects.

#include "core/users/kav_user_records.h"

#include <QString>

namespace kav::datashift {

// Writes the enciphered rows in issue state 0 or 10 on the batch connection;
// the slot ids and the user id take the ids written. The counters consumed
// stay consumed even when a write fails (later ids skip them). 0 or 9 with
// the writer's message.
[[nodiscard]] int WriteConverterRows(TKavUserRecords& stored, int issueState, QString& message);

}  // namespace kav::datashift
