#pragma once
// One area's command on the card: the area routine of the area's kind for
// the command, run only when the area's slot calls for it, with its progress
// text. What happened is kept in gAreaOutcomes.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace kav {

// 0 on success or when nothing ran, else the routine's Kind OR Code.
uint32_t RunAreaRoutine(int area, const QString& prefix);

// Changes both passwords of one issued area from head.currentIssuer (the
// issuer password it holds) to head.newIssuer and head.owner, with the
// password-change routine of the area's kind. 0 or its Kind OR Code (gResult).
uint32_t ChangeAreaPasswords(int area, const QByteArray& holds, const QByteArray& issuer, const QByteArray& owner);

}  // namespace kav
