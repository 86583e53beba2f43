#pragma once
// The programs' titled message boxes: errors with the error icon, completion
// reports with the information icon, "show the file's folder?" questions with
// Yes/No and the information icon, confirmations with OK/Cancel and the
// warning icon. All of them go through the UI service.

#include "core/ui/kav_ui.h"

#include <QString>

namespace kav {

inline constexpr char kKeydeskTitle[] = "Kav Keydesk";
inline constexpr char kDbConverterTitle[] = "Kav DB Converter";
inline constexpr char kFixToolTitle[] = "Keydesk Fix Tool";

// The title of the running program's message boxes in the units that every
// program shares (library binding, login); "Kav Keydesk" unless the program
// sets its own at start.
const QString& ProgramTitle();
void SetProgramTitle(const QString& title);

void ShowError(const QString& title, const QString& text);
void ShowInfo(const QString& title, const QString& text);
// True on Yes.
[[nodiscard]] bool AskYesNo(const QString& title, const QString& text);
// True on OK.
[[nodiscard]] bool AskOkCancel(const QString& title, const QString& text);

// Shows a folder in the desktop's file manager; when none can open it, says
// so in an error box titled `title` instead of doing nothing.
void ShowFolder(const QString& title, const QString& folder);

// After a file was written: asks "ファイルの場所を表示しますか？" and shows the
// folder on Yes.
void OfferToShowFolder(const QString& title, const QString& folder);

}  // namespace kav
