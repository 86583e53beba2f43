/*
 * Each helper fixes the icon and button set of one ShowMessageBox call; the asking ones turn the
 * pressed button into a bool, so any answer but Yes or OK gives false, and a folder is opened only
 * after Yes.
 */
#include "core/kav_message_box.h"

#include "core/kav_global.h"

namespace kav {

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
    return ShowMessageBox(title, text, MsgIcon::Information, MsgYes | MsgNo) == MsgYes;
}

bool AskOkCancel(const QString& title, const QString& text)
{
    return ShowMessageBox(title, text, MsgIcon::Warning, MsgOk | MsgCancel) == MsgOk;
}

void OfferToShowFolder(const QString& title, const QString& folder)
{
    if (AskYesNo(title, QString::fromUtf8("ファイルの場所を表示しますか？"))) {
        OpenFolderInExplorer(folder);
    }
}

}  // namespace kav
