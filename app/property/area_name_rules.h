#pragma once
// The checks of the area-name dialog and the texts of the catalogue's
// results.

#include "core/state/kav_records.h"

#include <QString>
#include <functional>
#include <vector>

namespace kav {

struct AreaNameCheck {
    bool ok = true;
    QString message;  // shown with the error icon; empty when the administrator declined a question
    QString focus;    // object name of the edit to focus
};

// The question asked for a name that will not make a key-name file.
[[nodiscard]] QString AreaNameFileCharQuestion();

// Checks a name (and, with the use-subcode flag, a subcode) to add; both are
// trimmed in place. `confirm` asks a question and returns true on OK. On
// success the row holds the name and subcode in code page 932 (the subcode
// empty without the flag).
[[nodiscard]] AreaNameCheck CheckAreaNameInput(QString& name, QString& subcode, bool useSubcode,
                                               const std::function<bool(const QString&)>& confirm,
                                               TKavAreaNameRow& row);

// The message of a result of UpdateAreaNameTable (empty for 0).
[[nodiscard]] QString AreaNameResultText(int result, const QString& dbMessage);

class AreaNameCatalogue;

// For each id, the 1-based position in the catalogue of the entry with that
// id, 0 for id 0 or an id no longer there: where a name combo listing the
// catalogue after "未選択" finds again the name it showed before the
// catalogue changed (entries added before it move it down).
[[nodiscard]] std::vector<int> AreaNamePositions(const AreaNameCatalogue& catalogue,
                                                 const std::vector<int32_t>& ids);

}  // namespace kav
