#pragma once
// Files handed to the users' PCs hold secrets (Windows passwords, emergency
// codes): each is written whole to a temporary file in the target's folder,
// readable by the owner only, and then renamed over the target, so a failure
// never leaves a half-written or world-readable file behind.

#include <QByteArray>
#include <QString>

namespace kav {

// False when the file could not be written; the target is then as it was.
[[nodiscard]] bool WriteOwnerOnlyFile(const QString& path, const QByteArray& content);

// True when the text can be a part of a file name on the users' PCs: not
// "." or "..", and no path delimiter or other character a file name cannot
// hold, so that the file stays in the folder it is written to.
[[nodiscard]] bool IsFileNamePart(const QString& text);

// The refusal of a file named after a user name that IsFileNamePart refuses:
// "ユーザー名 <name> はファイル名に使用できない文字を含むため、ファイルを作成できません。"
[[nodiscard]] QString FileNameCharsText(const QString& userName);

// "ファイル <path> を作成できません。"
[[nodiscard]] QString FileWriteFailedText(const QString& path);

}  // namespace kav
