#pragma once
// State of the card-processing driver, kept from one preparation to the next:
// the area commands, the password heads, the records handed to the area
// routines, and what became of each area in the last run.

#include <array>
#include <cstdint>

#include "card/records/kav_card_records.h"
#include "core/state/kav_global.h"

namespace kav {

struct TKavAreaRecords {
    TKavStdAreaRec std[kStdAreaCount];
    TKavLogonAreaRec40 logon40;
    TKavLogonAreaRec50 logon50;
    TKavUserAreaRec uarea;
    TKavExtAreaRec ext[kExtAreaCount];
};

extern uint32_t AreaCommands[kAreaCount];
extern TKavAreaPassHead gIssueHead;
extern TKavAreaPassHead gUpdateHead;
extern TKavPassChangeRec gPassChange;
extern TKavDeleteRec gDeleteRecs[kAreaCount];
extern TKavAreaRecords gAreaRecords;

// What an area routine did in the last run. An empty entry of gAreaResults
// only says that nothing failed there; whether the area went to the card is
// recorded here.
enum class AreaOutcome : uint8_t { NotRun, Succeeded, Failed };
extern std::array<AreaOutcome, kAreaCount> gAreaOutcomes;

// True when the area's routine ran in the last run and succeeded.
[[nodiscard]] bool AreaWentThrough(int area);
// True when any area whose update word is 1 went through.
[[nodiscard]] bool AnyAreaWentThrough(const std::array<uint16_t, kAreaCount>& updateWords);

void ClearRunHeads();
// The prepared record of an area (the logon record of the given format) and its size.
[[nodiscard]] void* AreaRecordData(int area, bool format50);
[[nodiscard]] int AreaRecordSize(int area, bool format50);

// Clears the commands, heads, records and outcomes (start of a preparation).
void ClearCarvoState();

// The prepared run (commands, heads, records), kept aside while another run
// uses the driver: writing to a card prepares its areas first and clears the
// card only then. The copy is wiped when it goes.
class PreparedRun {
public:
    PreparedRun();
    ~PreparedRun();
    PreparedRun(const PreparedRun&) = delete;
    PreparedRun& operator=(const PreparedRun&) = delete;
    // Puts the run back, with no outcome yet.
    void Restore() const;

private:
    uint32_t m_commands[kAreaCount] = {};
    TKavAreaPassHead m_issueHead = {};
    TKavAreaPassHead m_updateHead = {};
    TKavPassChangeRec m_passChange = {};
    TKavDeleteRec m_deleteRecs[kAreaCount] = {};
    TKavAreaRecords m_records = {};
};

}  // namespace kav
