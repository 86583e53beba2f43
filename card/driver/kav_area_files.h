#pragma once
// The files that give the user area and the extension areas their data: an
// account information file for the user area, an area file for each
// extension area. Each loader fills the area's record behind the head of
// the area's task (an issue starts from the factory issuer password).

#include <QString>

#include "card/records/kav_card_records.h"

namespace kav {

inline constexpr int kAccountFileMaxBytes = 2048;

// The head of an area's record: the issue head for the task 301, else the update head.
[[nodiscard]] const TKavAreaPassHead& HeadForArea(int area);

// An empty path (after trimming) is no error: the record carries the head only.
[[nodiscard]] bool LoadUserAreaFile(const QString& path, TKavUserAreaRec& record, QString& message);

// Area 6, 7 or 8 (ext1..ext3).
[[nodiscard]] bool LoadExtAreaFile(const QString& path, TKavExtAreaRec& record, int area, QString& message);

}  // namespace kav
