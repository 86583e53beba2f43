#pragma once
// Changing the issuer password (304) or the owner password (305) of every
// issued area of the current user's card, on the card or as a remote update
// file.

#include "card/areas/kav_area_slots.h"

#include <QString>
#include <QStringList>

namespace kav {

struct UpdatePassInput {
    QString currentIssuer;
    QString newIssuer1;
    QString newIssuer2;
    QString owner1;
    QString owner2;
};

// The edit a refused input sends the focus to.
enum class PassField { None, CurrentIssuer, NewIssuer1, NewIssuer2, Owner1, Owner2 };

// The input check of the command; on success the three buffers hold the
// passwords (the new issuer buffer stays empty for 305).
[[nodiscard]] bool CheckUpdatePassInput(int command, const UpdatePassInput& input, PasswordBuffers& buffers,
                                        PassField& focus, QString& message);

// The user row and the area tasks of the run (after the remote parameters
// were taken in remote mode). False with "実行対象エリアを選択してください。"
// when no area takes part.
[[nodiscard]] bool SetUpdatePassTargetArea(int command, const PasswordBuffers& buffers, QString& message);

// After a local run in which an area went through: a fingerprint-sensor
// card's fingerprint part takes the new issuer password (the current one
// under 305) and its record; any other card gets its record written back.
// 0, or 1 with the card message.
[[nodiscard]] int WritePassChangeFormat(int command, const PasswordBuffers& buffers, QString& message);

// The caption suffix for the logon row's change date: " - 強制変更：..." or empty.
// What a local change that did not end cleanly tells the administrator
// beside the result list: the card's record failure, the areas whose
// passwords the card did not change although they took part, and the user and
// the card. Empty when the card holds what the register records.
// `notPutBack`: PutBackIssuerPasswords' lines, given after the areas.
[[nodiscard]] QString PassChangeShortfall(bool aborted, const QString& recordFailure,
                                          const QString& notPutBack = QString());

// After a local issuer-password change that stopped part-way: the areas that
// took the new issuer password get back the one they had, while the session
// is open, so that every area holds the register's password and the change
// can simply be run again. A put-back area counts as not changed (its owner
// password stays the new one). An area that cannot be put back is remembered
// for the program run with the card's serial (memory only) and counts as not
// changed too; the lines returned name it with what to do, empty when none.
[[nodiscard]] QString PutBackIssuerPasswords(const PasswordBuffers& buffers);

// Before a local password change on the session's card: an area this program
// could not put back gets its issuer password back first, from the password
// it was left with, so no try is spent on a password the program set. False
// with the message when that fails again.
[[nodiscard]] bool FinishPutBack(const PasswordBuffers& buffers, QString& message);

// Forgets every area not put back (a new program run).
void ForgetIssuerPasswordsNotPutBack();

[[nodiscard]] QString ForcedChangeCaption(const char (&changeDate)[9]);

}  // namespace kav
