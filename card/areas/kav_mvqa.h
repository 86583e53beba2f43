#pragma once
// The fingerprint-sensor card format: after a card run, DFINF1 is written back
// and the fingerprint part of the card is kept in line with the card's issuer
// password. Each routine works on the open card session and gDfInf1 as last
// read, returns 0 on success and 1 on failure with the card message of the
// failing call.
//
// Public for every card dialog: the property dialog, the password change,
// the continuous issue and the read-back.

#include <QByteArrayView>
#include <QDate>
#include <QString>

namespace kav {

// First write of a fingerprint-sensor card: its fingerprint-card record.
[[nodiscard]] int MvqFirstWrite(QByteArrayView issuerPassword, QString& message);
// A normal card's record written back (the issue date and version renewed).
[[nodiscard]] int MvqWriteFormatInfo(QString& message);
// Under command 304 first changes the fingerprint part's issuer password,
// then writes the fingerprint-card record under the new password.
[[nodiscard]] int MvqWritePasswordAndDfInf1(QByteArrayView currentIssuer, QByteArrayView newIssuer,
                                            QString& message);
// Resets the card to the normal format (a record of zeros with 'N'); the
// user row then no longer uses fingerprint authentication.
[[nodiscard]] int MvqWriteFormatInfo2(QString& message);
// Full reset of a fingerprint-sensor card: verify, delete the fingerprint
// data, delete the fingerprint part, unlock. Stops at the first failure.
[[nodiscard]] int MvqInitialize(QByteArrayView issuerPassword, QString& message);

// Three packed-decimal bytes: year within the century, month, day.
void MvqDateBytes(const QDate& date, unsigned char (&bytes)[3]);

}  // namespace kav
