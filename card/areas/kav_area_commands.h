#pragma once
// The area commands of one card run: the command code of the main window and
// the task of each area give one command per area, and the commands decide
// which password heads the run needs.

#include <QByteArrayView>
#include <array>
#include <cstdint>

#include "card/records/kav_card_records.h"
#include "core/state/kav_global.h"

namespace kav {

inline constexpr uint32_t kAreaCmdNone = 0;
inline constexpr uint32_t kAreaCmdPassChange = 1001;
inline constexpr uint32_t kAreaCmdIssue = 2015;
inline constexpr uint32_t kAreaCmdUpdate = 2035;
inline constexpr uint32_t kAreaCmdDelete = 3000;
inline constexpr uint32_t kAreaCmdRead = 5005;

// Status words of an area slot.
inline constexpr uint16_t kSlotInsert = 1;
inline constexpr uint16_t kSlotChanged = 2;  // registered data the card does not hold
inline constexpr uint16_t kSlotRemove = 3;
inline constexpr uint16_t kSlotIssue = 4;
inline constexpr uint16_t kSlotUpdate = 5;
inline constexpr uint16_t kSlotDelete = 6;

using AreaCommandArray = uint32_t[kAreaCount];

// The command of one area under the command code.
[[nodiscard]] uint32_t AreaCommandFor(int commandCode, uint16_t task);

// The commands of all nine areas.
void MakeAreaCommands(int commandCode, const std::array<uint16_t, kAreaCount>& tasks, AreaCommandArray& commands);

[[nodiscard]] bool HasAreaCommand(const AreaCommandArray& commands, uint32_t command);

// Sets the heads of the run (gIssueHead, gUpdateHead, gPassChange,
// gDeleteRecs) from its three passwords (code page 932), after clearing them.
// Blank areas are issued from the factory issuer password; a read carries the
// current issuer password as the new one too.
void SetRunHeads(const AreaCommandArray& commands, int commandCode, bool fingerprintChanged,
                 QByteArrayView currentIssuer, QByteArrayView newIssuer, QByteArrayView owner);

}  // namespace kav
