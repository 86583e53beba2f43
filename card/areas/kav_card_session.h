#pragma once
// The one card session of the program and the checks the dialogs run on the
// card before they change it.

#include <QString>
#include <cstdint>

namespace kav {

// Opens the session, asking for the card until one is in the reader or the
// administrator cancels ("中止しました。"). An open session is kept.
[[nodiscard]] bool OpenKey(QString& message);
// Closes the session when it is open; always true.
bool CloseKey();

// The card's serial as 16 upper-case hexadecimal digits into a 17-byte buffer.
[[nodiscard]] bool ReadKeySerial(char (&serial)[17], QString& message);

// Reads DFINF1 into gDfInf1 and sets gCardKind: 0 success, 9 failure.
[[nodiscard]] int ReadMvqDfInf1(QString& message);

}  // namespace kav
