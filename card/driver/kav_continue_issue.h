#pragma once
// One card of the continuous issue: the user read in full, every area the
// user has issued to the card in the reader, the user written back.

#include "core/users/kav_user_records.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace kav {

// A card the run wrote whose register write failed: the rows the run was
// to write, for the register write alone (RecordContinueIssue).
struct UnrecordedIssue {
    TKavUserRecords rows;
    QString serial;
    bool aborted = false;  // the run stopped at an area
};

// Issues the user's card. `serial` gets the card's serial whenever the
// database records the card. False with a message. A run that finished no
// area leaves the user as it was; one stopped at a failing area records the
// areas on the card and names the area that failed. A failing write of the
// card's record or of the database after the areas were issued names the
// user and the serial; the database then still records the areas when it
// can. When it cannot, `unrecorded` gets what the card holds and the
// message says to press the button again.
[[nodiscard]] bool ContinueIssueKey(const QString& userName, QByteArrayView issuer, QByteArrayView owner,
                                    QString& serial, QString& message, std::optional<UnrecordedIssue>& unrecorded);

// Writes the rows of a run the register missed, without any card call.
// False with the same message again when the write fails once more. Once
// written, a run that had stopped at an area is named in the message as
// after a run recorded at once.
[[nodiscard]] bool RecordContinueIssue(const UnrecordedIssue& unrecorded, QString& message);

// The areas of the run by the user's row ids (the user row prepared for the
// command); the user's key status is 0 when no area takes part.
[[nodiscard]] bool SetContinueIssueArea(const QString& userName, const QString& serial, QString& message);

}  // namespace kav
