#pragma once
// An issue that fails once its issuer check has passed leaves an area with
// some of its keys or data and, from its issuer-password change on, the run's
// new issuer password, but no name: no later issue (which starts from the
// factory password) or delete (which needs the name) could reach it again.
// Such an area is made blank again while the session is open, with the
// delete's own steps, starting from the issuer password the run left on it.
// When that fails too, the area is remembered for the program run with the
// card's serial and the password it holds, and the next issue of that area on
// that card first finishes the blanking with that password: no try is ever
// spent on a password this program set.

#include "card/areas/kav_area_common.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace kav {

// Blanks an area from the issuer password it holds (`onArea`, in and out:
// after the area's issuer password went back to the factory one it holds
// that). Reports through the AreaResult.
using BlankArea = std::function<uint32_t(AreaResult&, QByteArray& onArea)>;

// The serial of the card of the open session, as last read; empty when none
// was read since the session opened.
void SetSessionSerial(const QByteArray& serial);
[[nodiscard]] QByteArray SessionSerial();

// After an issue of `area` failed with `failure` (gResult) once its issuer
// check had passed: blanks the area. gResult keeps the issue's failure.
// Returns `failure`.
uint32_t UndoFailedIssue(int area, uint32_t group, uint32_t failure, const QByteArray& onArea,
                         const BlankArea& blank);

// Before an issue of `area`: when this program left the area half-written on
// the card of the session, blanks it first. 0 when there was nothing to do or
// the blanking worked; else its failure (gResult, in `group`).
uint32_t FinishHalfWritten(int area, uint32_t group, const BlankArea& blank);

// A delete of `area` on the card: first finishes a half-written area as
// FinishHalfWritten does (`done`: the area is blank, nothing more to do);
// then `remove` runs the delete from the run's password `current`. When it
// stops after the area's issuer password went back to the factory one, the
// area could be reached by no later run with the run's password: the
// blanking is tried again from the password the area holds, while the
// session is open (0: the area is deleted after all); when that fails too,
// the area is remembered as half-written. Returns 0 or the delete's failure
// (gResult).
uint32_t DeleteArea(int area, uint32_t group, const QByteArray& current, const BlankArea& blank,
                    const std::function<uint32_t(QByteArray& onArea)>& remove);

// An area of the session's card was made blank (deleted): nothing of it is
// left to finish.
void AreaBlanked(int area);

// The closing lines that name every area of the session's card left
// half-written, with what the administrator does about it; empty when none.
[[nodiscard]] QString HalfWrittenLines();

// Forgets every half-written area (a new program run).
void ForgetHalfWrittenAreas();

}  // namespace kav
