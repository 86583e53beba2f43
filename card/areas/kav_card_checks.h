#pragma once
// The checks the dialogs run on the card in the reader before they change it.

#include <QString>

namespace kav {

// Whether the card in the reader belongs to the selected user (serial in a
// 17-byte buffer; empty for a user without a card, who then gets the card's
// serial). 0 match, 9 no card or another card, 10 the card belongs to
// another user, other: a database result code.
[[nodiscard]] int CheckKeyMatchesUser(char (&selectedSerial)[17], QString& message);

// 0 when no user holds the serial, 10 when one does (the message names the
// user and the areas issued to it), other: a database result code.
[[nodiscard]] int CheckSerialUnused(const QByteArray& serial, QString& message);

// Reads the names of the card's standard and extension areas into
// gCardAreaNames and into the current user's area-name and extension rows.
[[nodiscard]] bool ReadAllAreaNames(QString& message);

}  // namespace kav
