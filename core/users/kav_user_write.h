#pragma once
// Writing a user and its areas: the slot states of the user row choose the
// write of each area, the current issue state (gUserIssueStatus) how rows move
// between the states, and every write in the states 10, 20, 30 and 90 leaves
// a history copy in the _log tables. All writes run on the batch connection,
// each user as one item of the batch: a user that fails is rolled back alone.

#include "core/result/kav_message.h"
#include "core/users/kav_user_records.h"

#include <QString>
#include <functional>

namespace kav {

// The message of every user writer whose statement fails.
inline const QString kUserWriteFail = QStringLiteral("ユーザー情報テーブルの更新に失敗しました。");

// Writes that belong with a user's own (a result code, the message of a failure).
using UserWriteStep = std::function<int(QString&)>;

// Writes the user and the areas its slots mark. The rows stay plain (the
// blocks are enciphered into a copy); on success the user row's id and slot
// ids hold the ids written. 0, 1 (enciphering failed, nothing written) or 9.
// alongside, when given, runs after them in the same transaction (the
// deletion of the row that the written one replaces): all of it is stored,
// or none.
[[nodiscard]] int WriteUserData(TKavUserRecords& rows, TKavResult& result, QString& message,
                                const UserWriteStep& alongside = {});

// The area writes and the user-row writes of already enciphered rows.
[[nodiscard]] int WriteAreaRows(TKavUserRecords& stored, QString& message);

// Write mode of an area from its slot state (update word 1).
[[nodiscard]] int AreaStatusToWriteMode(int slotStatus);

// One area (0..8) in a mode, followed by its history copy; the slot's id
// takes the id written (0 after a deletion).
[[nodiscard]] int WriteAreaRow(int32_t& slotId, TKavUserRecords& stored, int area, int mode, QString& message);

// The user row in a mode for the issue state S (50: history copy). 0 or 9.
[[nodiscard]] int WriteUserRow(TKavUserRow& row, int mode, int issueState, QString& message);

// Runs body as one item of the batch, beginning batch mode when it is off.
// A failing body is rolled back alone (the id counters too); after a
// successful one the counters are written back when they changed. With
// endBatch, batch mode ends afterwards (a failure there becomes the result
// when body succeeded), unless a caller holds the item: a write nested in
// another's body leaves the batch to it.
[[nodiscard]] int RunUserWrite(const std::function<int(QString&)>& body, bool endBatch, QString& message);

}  // namespace kav
