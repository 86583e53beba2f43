/*
 * Wraps ShowMessageBox in fixed pairs of icon and buttons, and holds the one title string that the
 * running program shares.
 */
#include "core/result/kav_message_box.h"

namespace kav {

namespace {
QString& ProgramTitleCell()
{
    // Created on first call, so the title is usable even during static initialisation.
    // ProgramTitle returns a reference to this same string, so a later SetProgramTitle shows
    // through references already held.
    static QString title = QString::fromUtf8(kKeydeskTitle);
    return title;
}
}  // namespace

const QString& ProgramTitle()
{
    return ProgramTitleCell();
}

void SetProgramTitle(const QString& title)
{
    ProgramTitleCell() = title;
}


void ShowError(const QString& title, const QString& text)
{
    ShowMessageBox(title, text, MsgIcon::Error, MsgOk);
}

void ShowInfo(const QString& title, const QString& text)
{
    ShowMessageBox(title, text, MsgIcon::Information, MsgOk);
}

bool AskYesNo(const QString& title, const QString& text)
{
    // Anything but Yes counts as a refusal.
    return ShowMessageBox(title, text, MsgIcon::Information, MsgYes | MsgNo) == MsgYes;
}

bool AskOkCancel(const QString& title, const QString& text)
{
    return ShowMessageBox(title, text, MsgIcon::Warning, MsgOk | MsgCancel) == MsgOk;
}

void OfferToShowFolder(const QString& title, const QString& folder)
{
    if (AskYesNo(title, QString::fromUtf8("ファイルの場所を表示しますか？"))) {
        ShowFolder(title, folder);
    }
}

void ShowFolder(const QString& title, const QString& folder)
{
    // The folder path is included in the error so the user can still find it by hand.
    if (!Ui().OpenFolder(folder)) {
        ShowError(title, QString::fromUtf8("フォルダを表示できませんでした。\r\n\r\n") +
                             folder);
    }
}

}  // namespace kav
