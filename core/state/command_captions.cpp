/*
 * Maps a card command code to its Japanese caption, where `remote` changes the wording of the two
 * password changes and has no effect on the others.
 */
#include "core/state/command_captions.h"

#include "core/state/named_codes.h"

namespace kav {

QString CardCommandName(int commandCode, bool remote)
{
    switch (commandCode) {
        case cmd::kKeyInvalidate:
            return QStringLiteral("無効化");
        case cmd::kPassChangeIssuer:
            return remote ? QStringLiteral("リモート発行者パスワード変更") : QStringLiteral("発行者パスワード変更");
        case cmd::kPassChangeOwner:
            return remote ? QStringLiteral("リモート所有者パスワード変更") : QStringLiteral("所有者パスワード変更");
        case cmd::kContinuousIssue:
            return QStringLiteral("連続発行");
        case cmd::kContinuousUpdate:
            return QStringLiteral("連続更新");
        case cmd::kContinuousDelete:
            return QStringLiteral("連続削除");
        case cmd::kKeyRead:
            return QStringLiteral("読み込み追加");
        default:
            // A code without a caption gives an empty string, which the caller can test for.
            return QString();
    }
}

}  // namespace kav
