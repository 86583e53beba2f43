#pragma once
// What the result dialog shows after a failed card run, and the roll-back of
// the user row's areaSlots that goes with it: the areas that did not reach the
// card are put back as they were, so that the following database write
// records them unchanged. Pure: the dialog hands in copies of the globals.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "card/records/kav_carvo_state.h"
#include "core/state/kav_global.h"
#include "core/result/kav_message.h"

namespace kav {

struct ResultSlot {
    uint16_t update = 0;
    uint16_t status = 0;
    int32_t areaId = 0;
};

// The parts of a user row that the roll-back reads and changes.
struct ResultUserState {
    std::array<ResultSlot, kAreaCount> areaSlots{};
    int16_t keyStatus = 0;
    int16_t issueStatus = 0;
    int16_t fingerprint = 0;
};

struct ResultArea {
    TKavResult result;  // the area's entry of gAreaResults
    QString name;
    uint16_t task = 0;
    AreaOutcome outcome = AreaOutcome::NotRun;
};

struct ResultRow {
    int area = 0;
    QString name;
    QString status;   // "成功", "失敗" or "中止"
    QString message;  // the failure's message on one line less
};

struct ResultFill {
    std::vector<ResultRow> rows;
    bool failed = false;
    bool succeeded = false;
};

// The rows in area order; rolls `user` back from `saved` for the failed area
// and every area after it, so that each of them is recorded as it was before
// the run (`firstIssue`: the run moves a never-issued user to its issued
// rows). An area is "成功" only when its routine ran and succeeded; an area
// before the failure that did not run gets no row.
[[nodiscard]] ResultFill FillResultRows(const std::array<ResultArea, kAreaCount>& areas, ResultUserState& user,
                                        const ResultUserState& saved, int commandCode, bool pwCheckMode,
                                        bool firstIssue);

// The error message of a result with its first line break and the empty line
// after it turned into one blank.
[[nodiscard]] QString ResultMessageText(const TKavResult& result);

// The caption by the command code; `current` for a code without its own.
[[nodiscard]] QString ResultCaption(int commandCode, bool remoteMode, const QString& current);

}  // namespace kav
