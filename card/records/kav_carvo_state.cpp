/*
 * Holds the card driver's global state and answers which areas went through. ClearCarvoState
 * empties it all for a preparation; a PreparedRun copies the prepared part on construction, so
 * that another run can use the same globals, and Restore copies it back. Outcomes are not part of
 * that copy.
 */
#include "card/records/kav_carvo_state.h"

#include <algorithm>

namespace kav {

uint32_t AreaCommands[kAreaCount] = {};
TKavAreaPassHead gIssueHead = {};
TKavAreaPassHead gUpdateHead = {};
TKavPassChangeRec gPassChange = {};
TKavDeleteRec gDeleteRecs[kAreaCount] = {};
TKavAreaRecords gAreaRecords = {};
std::array<AreaOutcome, kAreaCount> gAreaOutcomes = {};

// An area outside 0 to kAreaCount - 1 gives false instead of reading past the array.
bool AreaWentThrough(int area)
{
    return area >= 0 && area < kAreaCount && gAreaOutcomes[std::size_t(area)] == AreaOutcome::Succeeded;
}

bool AnyAreaWentThrough(const std::array<uint16_t, kAreaCount>& updateWords)
{
    for (int i = 0; i < kAreaCount; ++i) {
        if (updateWords[std::size_t(i)] == 1 && AreaWentThrough(i)) {
            return true;
        }
    }
    return false;
}

// Does no range check: area must be 0 to 8. Area 7 gives ext[1], as AreaExt1 is 6. The pointer
// goes into gAreaRecords, so a later clear or Restore changes what it points at.
void* AreaRecordData(int area, bool format50)
{
    if (area < AreaLogon) {
        return &gAreaRecords.std[area];
    }
    if (area == AreaLogon) {
        return format50 ? static_cast<void*>(&gAreaRecords.logon50) : &gAreaRecords.logon40;
    }
    if (area == AreaUArea) {
        return &gAreaRecords.uarea;
    }
    return &gAreaRecords.ext[area - AreaExt1];
}

// Pass the same format50 as to AreaRecordData: the logon record has 246 bytes with it and 243
// without.
int AreaRecordSize(int area, bool format50)
{
    if (area < AreaLogon) {
        return sizeof(TKavStdAreaRec);
    }
    if (area == AreaLogon) {
        return format50 ? sizeof(TKavLogonAreaRec50) : sizeof(TKavLogonAreaRec40);
    }
    if (area == AreaUArea) {
        return sizeof(TKavUserAreaRec);
    }
    return sizeof(TKavExtAreaRec);
}

void ClearRunHeads()
{
    gIssueHead = {};
    gUpdateHead = {};
    gPassChange = {};
    std::fill(std::begin(gDeleteRecs), std::end(gDeleteRecs), TKavDeleteRec{});
}

void ClearCarvoState()
{
    std::fill(std::begin(AreaCommands), std::end(AreaCommands), 0u);
    ClearRunHeads();
    gAreaRecords = {};
    gAreaOutcomes.fill(AreaOutcome::NotRun);
}

PreparedRun::PreparedRun()
{
    std::copy(std::begin(AreaCommands), std::end(AreaCommands), std::begin(m_commands));
    m_issueHead = gIssueHead;
    m_updateHead = gUpdateHead;
    m_passChange = gPassChange;
    std::copy(std::begin(gDeleteRecs), std::end(gDeleteRecs), std::begin(m_deleteRecs));
    m_records = gAreaRecords;
}

PreparedRun::~PreparedRun()
{
    // The heads and records hold passwords and keys.
    volatile unsigned char* bytes = reinterpret_cast<unsigned char*>(this);
    // volatile keeps the compiler from dropping these writes to an object that is about to end.
    for (std::size_t i = 0; i < sizeof *this; ++i) {
        bytes[i] = 0;
    }
}

void PreparedRun::Restore() const
{
    std::copy(std::begin(m_commands), std::end(m_commands), std::begin(AreaCommands));
    gIssueHead = m_issueHead;
    gUpdateHead = m_updateHead;
    gPassChange = m_passChange;
    std::copy(std::begin(m_deleteRecs), std::end(m_deleteRecs), std::begin(gDeleteRecs));
    gAreaRecords = m_records;
    // Without this AreaWentThrough would still answer for the run in between.
    gAreaOutcomes.fill(AreaOutcome::NotRun);
}

}  // namespace kav
