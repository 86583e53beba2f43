#pragma once
// One card of the continuous issue: the user read in full, every area the
// user has issued to the card in the reader, the user written back.

#include <QByteArrayView>
#include <QString>

namespace kav {

// Issues the user's card. `serial` gets the card's serial whenever the
// database records the card. False with a message. A run that finished no
// area leaves the user as it was; one stopped at a failing area records the
// areas on the card and names the area that failed. A failing write of the
// card's record or of the database after the areas were issued names the
// user and the serial; the database then still records the areas when it
// can.
[[nodiscard]] bool ContinueIssueKey(const QString& userName, QByteArrayView issuer, QByteArrayView owner,
                                    QString& serial, QString& message);

// The areas of the run by the user's row ids (the user row prepared for the
// command); the user's key status is 0 when no area takes part.
[[nodiscard]] bool SetContinueIssueArea(const QString& userName, const QString& serial, QString& message);

}  // namespace kav
