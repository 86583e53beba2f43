#include "card/remote_file/kav_remote_leftovers.h"

#include "card/remote_file/kav_remote_blocks.h"
#include "core/db/kav_db_connection.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/ui/kav_ui.h"
#include "core/state/named_codes.h"

#include <QSet>
#include <QStringList>

namespace kav {
namespace {

const QString kReadFail = QStringLiteral("リモート更新データの取得に失敗しました。");

}  // namespace

bool SettleRemoteLeftovers(const QString& dataFolder, StagedLeftovers& settled, QString& message)
{
    settled = {};
    QSet<QString> pending;
    const int rc = RunReading(message, [&](SqliteDb& db, QString& msg) {
        SqlStatementRef rows =
            db.Query(QStringLiteral("SELECT kav_username,serialno,data_date FROM user_tbl WHERE issue_status=:s;"),
                     SqlParams().Int(":s", issue_state::kPending));
        SqliteStatement::Step step = SqliteStatement::Step::Error;
        while (rows && (step = rows->Next()) == SqliteStatement::Step::Row) {
            // The data date as stored, "yyyy-mm-dd hh:mm:ss".
            const QDate day = QDate::fromString(rows->Text(2).left(10), QStringLiteral("yyyy-MM-dd"));
            pending.insert(RemoteFileKey(rows->Text(0), rows->Text(1), day));
        }
        if (step != SqliteStatement::Step::Done) {
            msg = kReadFail;
            return int(kDbFailed);
        }
        return int(kDbOk);
    });
    if (rc != kDbOk) {
        return false;
    }
    settled = SettleStagedLeftovers(RemoteFilesFolder(dataFolder), [&](const QString& finalName) {
        // "<key>(<start>-<end>).dat": the key ends before the last parenthesis.
        const qsizetype open = finalName.lastIndexOf(u'(');
        return open > 0 && finalName.endsWith(QStringLiteral(").dat")) && pending.contains(finalName.left(open));
    });
    return true;
}

QString RemoteLeftoversText(const StagedLeftovers& settled)
{
    QStringList lines;
    if (settled.finished > 0) {
        lines << QStringLiteral("前回中断されたリモート更新ファイルの作成で登録済みだったリモート更新ファイル%1件の作成を完了しました。")
                     .arg(settled.finished);
    }
    if (settled.removed > 0) {
        lines << QStringLiteral("前回中断されたリモート更新ファイルの作成で残っていた一時ファイルを%1件削除しました。")
                     .arg(settled.removed);
    }
    if (!settled.kept.isEmpty()) {
        lines << QStringLiteral("前回中断されたリモート更新ファイルの作成で登録済みだったリモート更新ファイル%1件の名前を変更できませんでした。一時ファイルのまま残しています。")
                         .arg(settled.kept.size()) +
                     QStringLiteral("\r\n") + settled.kept.join(QStringLiteral("\r\n"));
    }
    return lines.join(QStringLiteral("\r\n"));
}

void ShowRemoteLeftovers(const StagedLeftovers& settled)
{
    const QString text = RemoteLeftoversText(settled);
    if (!text.isEmpty())
        ShowMessageBox(QString::fromLatin1(kKeydeskTitle), text,
                       settled.kept.isEmpty() ? MsgIcon::Information : MsgIcon::Warning);
}

bool SettleRemoteLeftoversBeforeCommand(QString& message)
{
    StagedLeftovers settled;
    if (!SettleRemoteLeftovers(gDataFolder, settled, message))
        return false;
    ShowRemoteLeftovers(settled);
    return true;
}

}  // namespace kav
