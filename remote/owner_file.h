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

// "ファイル <path> を作成できません。"
[[nodiscard]] QString FileWriteFailedText(const QString& path);

}  // namespace kav
