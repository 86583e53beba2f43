#pragma once
// Reading a card back into the database: the records that the read command
// (5005) filled go into the current user's rows; standard-area names the
// catalogue lacks are registered with the card's subcode.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kav {

// Format-40 and format-50 databases. True when at least one area was stored;
// false with a message when the read-back had to stop (rows filled for the
// earlier areas stay filled).
[[nodiscard]] bool KeyToRecords40(QString& message);
[[nodiscard]] bool KeyToRecords50(QString& message);
// The routine of the open database's Windows-password format.
[[nodiscard]] bool KeyToRecords(QString& message);

// Looks the card's area name up in the catalogue, registering it with the
// card's subcode when it is new; the registered subcode must equal the
// card's. Gives the name's id, the nine key flags as '0'/'1' text and the
// personal flag (1 when personal key B is not all zero).
[[nodiscard]] bool ResolveAreaName(const QByteArray& areaName, const QByteArray& subcode,
                                   const int32_t (&keyFlags)[9], int32_t& areaNameId, QString& keyFlagText,
                                   const uint8_t (&personalKeyB)[8], uint8_t& personalFlag, QString& message);

}  // namespace kav
