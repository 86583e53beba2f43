#include "core/state/command_captions.h"

namespace kav {

QString CardCommandName(int commandCode, bool remote)
{
    switch (commandCode) {
        case 303:
            return QStringLiteral("無効化");
        case 304:
            return remote ? QStringLiteral("リモート発行者パスワード変更") : QStringLiteral("発行者パスワード変更");
        case 305:
            return remote ? QStringLiteral("リモート所有者パスワード変更") : QStringLiteral("所有者パスワード変更");
        case 306:
            return QStringLiteral("連続発行");
        case 307:
            return QStringLiteral("連続更新");
        case 308:
            return QStringLiteral("連続削除");
        case 310:
            return QStringLiteral("読み込み追加");
        default:
            return QString();
    }
}

}  // namespace kav
