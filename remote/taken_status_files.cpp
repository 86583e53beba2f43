#include "remote/taken_status_files.h"

#include "core/db/kav_db_connection.h"
#include "core/state/named_codes.h"
#include "core/users/kav_user_fill.h"
#include "platform/share_folder.h"
#include "remote/remote_status_file.h"

namespace kav {
namespace {

// The data date compared as its digits.
const QString kStampOfDataDate = QStringLiteral("replace(replace(replace(data_date,'-',''),' ',''),':','')");

// Whether the user has a row in one of the states with the stamp: 1, 0, or
// -1 when the query fails.
int HasRow(const QString& userName, const QString& serial, const QString& states, const QString& stamp)
{
    int64_t count = 0;
    SqlParams params;
    params.Text(":n", userName).Text(":d", stamp);
    QString sql = QStringLiteral("SELECT count(*) FROM user_tbl WHERE kav_username=:n AND issue_status IN(%1) AND %2=:d")
                      .arg(states, kStampOfDataDate);
    if (!serial.isEmpty()) {
        sql += QStringLiteral(" AND serialno=:s");
        params.Text(":s", serial);
    }
    if (!BatchDb().QueryInt(sql, count, params)) {
        return -1;
    }
    return count > 0 ? 1 : 0;
}

}  // namespace

QString DataDateStamp(const QString& stored)
{
    QString digits;
    for (const QChar c : stored) {
        if (c.isDigit()) {
            digits += c;
        }
    }
    return digits;
}

QString TakeStatusFile(platform::ShareFolder& folder, const QString& userName, const QString& pendingStamp,
                       uint16_t outcomeState, const QString& statusName)
{
    // The outcome row's data date as the writer stored it.
    SqlStatementRef row = BatchDb().Query(
        QStringLiteral("SELECT data_date FROM user_tbl WHERE kav_username=:n AND issue_status=:s"),
        SqlParams().Text(":n", userName).Int(":s", outcomeState));
    if (!row || row->Next() != SqliteStatement::Step::Row) {
        return {};
    }
    const QString settledStamp = DataDateStamp(row->Text(0));
    const QString taken = TakenStatusName(statusName, pendingStamp, settledStamp);
    if (pendingStamp.size() != 14 || settledStamp.size() != 14 || folder.Rename(statusName, taken) != 0) {
        return {};
    }
    return taken;
}

bool ReturnStatusFile(platform::ShareFolder& folder, const QString& takenName, const QString& statusName,
                      QString& message)
{
    const uint32_t status = folder.Rename(takenName, statusName);
    if (status == 0) {
        return true;
    }
    message = QStringLiteral("更新状態ファイルの名前を戻せませんでした。\r\n%1\r\n[Status = %2]")
                  .arg(takenName)
                  .arg(status, 2, 10, QChar(u'0'));
    return false;
}

bool SettleTakenStatusFiles(platform::ShareFolder& folder, StatusFolderIndex& index, QStringList& errors,
                            QString& message)
{
    for (const TakenStatusFile& taken : index.Taken()) {
        const QString settled = QStringLiteral("%1,%2").arg(issue_state::kIssued).arg(issue_state::kFailed);
        const int stored = HasRow(taken.userName, QString(), settled, taken.settledStamp);
        const int pending =
            stored == 0 ? HasRow(taken.userName, taken.serial, QString::number(issue_state::kPending), taken.pendingStamp)
                        : 0;
        if (stored < 0 || pending < 0) {
            message = kUserReadFail;
            return false;
        }
        if (pending == 1) {
            // Its outcome was never stored: it settles its row again.
            QString error;
            if (ReturnStatusFile(folder, taken.name, taken.statusName, error)) {
                index.Add(taken.statusName);
            } else {
                errors << error;
            }
        } else if (const uint32_t status = folder.Remove(taken.name); status != 0) {
            errors << QStringLiteral("更新状態ファイルを削除できませんでした。\r\n%1\r\n[Status = %2]")
                          .arg(taken.name)
                          .arg(status, 2, 10, QChar(u'0'));
        }
    }
    return true;
}

}  // namespace kav
