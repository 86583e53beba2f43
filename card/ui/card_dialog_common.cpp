#include "card/ui/card_dialog_common.h"

#include "core/result/kav_message_box.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

namespace kav {
namespace {

const QString kTitle = QString::fromLatin1(kKeydeskTitle);

}  // namespace

void ShowCardError(const QString& text)
{
    if (!text.isEmpty()) {
        ShowMessageBox(kTitle, text, MsgIcon::Error);
    }
}

void ShowCardInfo(const QString& text)
{
    ShowMessageBox(kTitle, text, MsgIcon::Information);
}

void OfferFileFolder(const QString& text, const QString& path)
{
    if (ShowMessageBox(kTitle,
                       text + QStringLiteral("\r\n\r\n") + QDir::toNativeSeparators(path) +
                           QStringLiteral("\r\n\r\nファイルの場所を表示しますか？"),
                       MsgIcon::Information, MsgYes | MsgNo) == MsgYes) {
        ShowFolder(kTitle, QFileInfo(path).absolutePath());
    }
}

void SetPasswordsVisible(std::initializer_list<QLineEdit*> edits, bool visible)
{
    for (QLineEdit* edit : edits) {
        edit->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
    }
}

void ClearPasswordEdits(std::initializer_list<QLineEdit*> edits)
{
    for (QLineEdit* edit : edits) {
        edit->clear();
    }
}

void ShowKeptPassword(std::initializer_list<QLineEdit*> edits, const char (&buffer)[17])
{
    const QString text = AnsiBufToStr(kCodePageAnsi, buffer);
    for (QLineEdit* edit : edits) {
        edit->setText(text);
    }
}

}  // namespace kav
