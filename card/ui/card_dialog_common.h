#pragma once
// What the card dialogs share: their message boxes (titled "Kav Keydesk"),
// the question that offers a written file's folder, and the password edits.

#include <QString>
#include <initializer_list>

class QLineEdit;

namespace kav {

// An error box, nothing for an empty text.
void ShowCardError(const QString& text);
void ShowCardInfo(const QString& text);
// text + CR LF CR LF + path + CR LF CR LF + "ファイルの場所を表示しますか？"; Yes opens the folder.
void OfferFileFolder(const QString& text, const QString& path);

// Plain text or "*".
void SetPasswordsVisible(std::initializer_list<QLineEdit*> edits, bool visible);
// Empties edits that showed a password, so nothing of it stays in the widget.
void ClearPasswordEdits(std::initializer_list<QLineEdit*> edits);
// Puts a kept password (a 17-byte code-page-932 buffer) into edits, which
// show it as they show what is typed.
void ShowKeptPassword(std::initializer_list<QLineEdit*> edits, const char (&buffer)[17]);

}  // namespace kav
