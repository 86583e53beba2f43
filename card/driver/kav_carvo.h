#pragma once
// The card-processing driver: one card operation over the nine areas of the
// current user. The command code and the areas' tasks become one command per
// area; the records of the areas to write are built (keys made by the QDV,
// the Windows password derived, the area files read); then either the remote
// update file is written, or the areas run on the card one after another and
// the first failing area stops the run with the result dialog.

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <functional>

#include "core/result/kav_message.h"

namespace kav {

// Passwords are code-page-932 texts (up to their NUL). False: the
// preparation, the remote update file or the password pre-check failed.
// True: the area loop ran; `aborted` := 1 when an area stopped it (and when
// the pre-check failed), otherwise it keeps the caller's value.
[[nodiscard]] bool ExecKeyProcess(uint8_t& aborted, QByteArrayView currentIssuer, QByteArrayView newIssuer,
                                  QByteArrayView owner, TKavResult& result, QString& message);

// The preparation of ExecKeyProcess: PrepareAreaRecords with the run's
// failure message.
[[nodiscard]] bool PrepareRunRecords(QByteArrayView currentIssuer, QByteArrayView newIssuer, QByteArrayView owner,
                                     TKavResult& result, QString& message);
// The card part of ExecKeyProcess (the password pre-check and the areas in
// order) on the records PrepareAreaRecords made; the same results.
[[nodiscard]] bool RunPreparedAreas(uint8_t& aborted);

[[nodiscard]] bool PrepareAreaRecords(QByteArrayView currentIssuer, QByteArrayView newIssuer, QByteArrayView owner,
                                      TKavResult& result, QString& message);

// Runs the area's command when its slot calls for it; 0 on success or when
// nothing ran, else the area routine's Kind OR Code.
uint32_t ExecAreaCommand(int area, const QString& prefix);

// "標準エリア1 : " ... "拡張エリア3 : ".
[[nodiscard]] QString AreaProgressPrefix(int area);

// Shows the result dialog of the run (modally, with the wait form put aside).
// Without a dialog installed the program ends with a message: a failed run
// must never pass without its result being shown.
void ShowResultDialog();
// The program installs the dialog (card/ui/result_form.h), tests a recorder;
// an empty handler removes it.
void SetResultDialogHandler(std::function<void()> handler);

}  // namespace kav
