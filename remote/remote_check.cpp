/*
 * Settles pending remote updates, either by storing the outcome that a status file reports or by
 * cancelling the update. GetRemoteUserList fills the list, and ExecuteRemoteRun makes one Run that
 * works through it inside a single database batch. The status files follow the batch: a check
 * renames each one it uses before the commit, deletes it once the commit succeeds, and gives it
 * its name back when the commit fails. The rows' status texts carry the state between runs and
 * decide which rows may be processed again.
 */
#include "remote/remote_check.h"

#include <QDateTime>
#include <optional>
#include <vector>

#include "card/records/kav_card_progress.h"
#include "core/state/kav_clock.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_user_admin.h"
#include "core/users/kav_user_query.h"
#include "core/users/kav_user_records.h"
#include "remote/remote_status_file.h"
#include "remote/taken_status_files.h"
#include "remote/thread_net_connect.h"

namespace kav {
namespace {

// One run: the list, what it shows, and what it has done so far.
class Run {
public:
    // The list, settings and view are kept by reference, so all three must outlive the Run.
    Run(TRemoteDataList& list, const RemoteRunSettings& settings, RemoteRunView& view)
        : m_list(list), m_settings(settings), m_view(view)
    {
    }
    RemoteRunResult Execute();

private:
    bool OpenFolder();
    bool LookUp(const TRemoteDataItem& item, bool reading, StatusFileResult& found);
    bool CheckPass();
    bool CancelPass();
    bool StoreOutcome(TRemoteDataItem& item, bool updated, QString& message);
    void Processed(int row, const char* countText);
    void DeleteConsumedFiles();
    void ForgetUncommittedOutcomes();
    // An empty message still marks the run as failed; it just adds no text to the errors.
    void Fail(const QString& message)
    {
        if (!message.isEmpty()) {
            m_result.errors << message;
        }
        m_result.failed = true;
    }

    TRemoteDataList& m_list;
    const RemoteRunSettings& m_settings;
    RemoteRunView& m_view;
    RemoteRunResult m_result;
    std::shared_ptr<platform::ShareFolder> m_folder;
    std::optional<StatusFolderIndex> m_index;  // the folder listed once, at the first row that needs it
    // Set only in share mode after a successful connection, so that Execute disconnects just what
    // this run connected.
    bool m_connected = false;
    // These are list positions, so rows must not be removed or reordered before Execute has
    // finished its clean-up.
    std::vector<int> m_written;  // rows whose outcome this run stored
};

// Share mode signs in with the stored credentials, while any other mode connects with empty ones
// and takes a failure to mean that the folder does not exist. When this returns false no pass is
// run, and the failure is already recorded in the result.
bool Run::OpenFolder()
{
    // A makeFolder function in the settings takes the place of the platform's own folder object.
    const auto make = m_settings.makeFolder ? m_settings.makeFolder : [](const QString& path) {
        return std::shared_ptr<platform::ShareFolder>(platform::MakeShareFolder(path));
    };
    m_folder = make(m_settings.path);
    if (m_settings.folderMode == kRemoteModeShare) {
        if (ConnectCheckFolder(m_folder, m_settings.credentials.user, m_settings.credentials.password,
                               m_settings.path) != 0) {
            m_result.failed = true;  // the connection showed its own message
            return false;
        }
        m_connected = true;
        return true;
    }
    if (m_folder->Connect({}, {}) != 0) {
        Fail(QStringLiteral("更新状態の確認先フォルダが存在しません。\r\nメイン画面のメニュー [ リモート更新 ] の [ "
                            "リモート更新状態チェックの接続設定 ] を確認してください。"));
        return false;
    }
    return true;
}

// The first call lists the folder and settles files that an earlier run took but did not finish
// with; later calls reuse that index. The index is stored only after both steps succeed, so a
// failed start never leaves a half-prepared one. The reading flag is passed on: CheckPass needs
// the outcome itself, CancelPass only whether there is a file.
bool Run::LookUp(const TRemoteDataItem& item, bool reading, StatusFileResult& found)
{
    QString error;
    if (!m_index) {
        StatusFolderIndex index;
        if (index.Load(*m_folder, error) != 0 ||
            !SettleTakenStatusFiles(*m_folder, index, m_result.errors, error)) {
            Fail(error);
            return false;
        }
        m_index = std::move(index);
    }
    const QString prefix = StatusFilePrefix(item.FKavUserName, item.FSerialNo, item.FDateKey);
    if (ReadStatusFile(*m_folder, *m_index, item.FKavUserName, prefix, reading, found, error) != 0) {
        Fail(error);
        return false;
    }
    return true;
}

void Run::Processed(int row, const char* countText)
{
    m_view.RowChanged(row);
    ++m_result.processed;
    m_view.SetProgressText(QString::number(m_result.processed) + QString::fromUtf8(countText));
    m_result.lastRow = row;
}

// Moves one user out of the pending state. The row is read again first, so that the write starts
// from what the database holds now and changes only the fields set here. Nothing is written when
// the read fails, and the message then comes from that read.
bool Run::StoreOutcome(TRemoteDataItem& item, bool updated, QString& message)
{
    ClearCurrentUserRecords();
    (void)StrToAnsiBuf(kCodePageAnsi, gUserRow.kav_username, item.FKavUserName);
    gUserIssueStatus = issue_state::kPending;
    int rc = ReadCurrentUser(item.FKavUserName, message);
    if (rc == kDbOk) {
        gUserRow.data_date = gUserRow.key_date = SystemTimeNow();
        gUserRow.data_status = 1;
        // The key status is the one noted when the list was filled, not the one just read.
        gUserRow.key_status = item.FKeyStatus;
        gUserRow.issue_status = updated ? issue_state::kIssued : issue_state::kFailed;
        // The read needs the pending state and the write the confirm state. The state goes back to
        // pending on success and on failure, ready for the next row.
        gUserIssueStatus = issue_state::kConfirm;
        rc = WriteCurrentUser(message);
    }
    gUserIssueStatus = issue_state::kPending;
    return rc == kDbOk;
}

// A failure ends the pass at that row. Rows stored before it are not undone here, because Execute
// still ends the batch and so keeps them.
bool Run::CheckPass()
{
    const char* countText = m_settings.standAlone ? "件 確定しました。" : "件 チェックしました。";
    for (int i = 0; i < m_list.Count(); ++i) {
        PumpMessages();
        TRemoteDataItem& item = m_list.Get(i);
        if (!IsEligibleRemoteRow(item)) {
            continue;
        }
        StatusFileResult found;
        // A stand-alone check does no lookup, so this preset outcome is what confirms each
        // eligible row there.
        found.outcome = kStatusUpdated;
        if (!m_settings.standAlone && !LookUp(item, true, found)) {
            return false;
        }
        // Without a status file the row gets only a new text. It stays out of m_written, so the
        // clean-up after the batch does not touch it, yet it still counts as processed.
        if (found.outcome == kStatusNoFile) {
            item.FDataStatus = remote_text::kNotYet;
        } else {
            QString message;
            if (!StoreOutcome(item, found.outcome == kStatusUpdated, message)) {
                Fail(message);
                return false;
            }
            m_written.push_back(i);
            item.FStatusFile = found.fileName;
            if (m_folder) {
                // Taken before the commit: after a kill it can settle no later update of the row's user.
                const QString taken =
                    TakeStatusFile(*m_folder, item.FKavUserName, item.FRowStamp,
                                   found.outcome == kStatusUpdated ? issue_state::kIssued : issue_state::kFailed,
                                   found.fileName);
                // After a successful take, FStatusFile is the file's present name and FStatusName
                // the one to give back. When the take fails, FStatusFile keeps the original name
                // for the later deletion and FStatusName is not set, so nothing is renamed back.
                if (!taken.isEmpty()) {
                    item.FStatusName = found.fileName;
                    item.FStatusFile = taken;
                }
            }
            // A failed row shows the failure word alone, or the word, two blanks and the detail.
            // IsEligibleRemoteRow therefore searches for the word instead of comparing the whole
            // text.
            item.FDataStatus = found.outcome == kStatusUpdated ? remote_text::kDone
                               : found.detail.isEmpty()          ? remote_text::kFailed
                                                                 : remote_text::kFailed + QStringLiteral("  ") + found.detail;
        }
        Processed(i, countText);
    }
    return true;
}

bool Run::CancelPass()
{
    for (int i = 0; i < m_list.Count(); ++i) {
        PumpMessages();
        TRemoteDataItem& item = m_list.Get(i);
        // Only checked rows with no status yet, or still waiting after a check, can be cancelled.
        if (!item.FChecked || (!item.FDataStatus.isEmpty() && item.FDataStatus != remote_text::kNotYet)) {
            continue;
        }
        // Without a folder there is nothing to look into, and the update is cancelled on the
        // database alone.
        if (m_folder) {
            StatusFileResult found;
            if (!LookUp(item, false, found)) {
                return false;
            }
            // Any status file, whether it reports success or failure, shows that the update was
            // already run on the user's PC, so the row is kept. It is not counted as processed,
            // which is why lastRow and the view are updated here and not through Processed.
            if (found.outcome != kStatusNoFile) {
                item.FDataStatus = remote_text::kAlreadyRun;
                m_result.cancelOutcome = 1;
                m_result.lastRow = i;
                m_view.RowChanged(i);
                continue;
            }
        }
        // The deletion gets a fresh row with just the name, the dates and the area flags noted in
        // the list; the global current rows are not used.
        TKavUserRow row;
        (void)StrToAnsiBuf(kCodePageAnsi, row.kav_username, item.FKavUserName);
        row.data_date = row.key_date = SystemTimeNow();
        for (int a = 0; a < kAreaCount; ++a) {
            row.areas[a].auto_ = item.FAreaAuto[std::size_t(a)];
        }
        gUserIssueStatus = issue_state::kPending;
        QString message;
        if (DeleteKavUser(row, message) != kDbOk) {
            Fail(message);
            return false;
        }
        m_written.push_back(i);
        item.FDataStatus = remote_text::kCancelled;
        m_result.cancelledAny = true;
        Processed(i, "件 取り消しました。");
    }
    // This overrides the 1 set above. One row cancelled and one already run gives 1, but two rows
    // already run end as 2, because nothing was cancelled.
    if (!m_result.cancelledAny) {
        m_result.cancelOutcome = 2;
    }
    return true;
}

// Runs only after a successful commit, since a deleted status file could not be given back. A file
// that cannot be deleted adds an error but does not mark the run as failed, because the outcome is
// already stored.
void Run::DeleteConsumedFiles()
{
    for (const int i : m_written) {
        TRemoteDataItem& item = m_list.Get(i);
        // Cancelled rows are in m_written too but have no status file, and a stand-alone check has
        // no folder.
        if (item.FStatusFile.isEmpty() || !m_folder) {
            continue;
        }
        QString status;
        if (!DeleteStatusFile(*m_folder, item.FStatusFile, status)) {
            // The row shows what the database holds; that the file stays is its
            // detail (a taken file is sorted out by the next check; one that kept
            // its name would settle the user's next remote update of the same day).
            item.FDataStatus += QStringLiteral("  更新状態ファイルを削除できませんでした。");
            m_result.errors << QStringLiteral("更新状態ファイルを削除できませんでした。\r\n%1\r\n[Status = %2]")
                                   .arg(item.FStatusFile, status);
            m_view.RowChanged(i);
        }
        item.FStatusFile.clear();
        item.FStatusName.clear();
    }
}

void Run::ForgetUncommittedOutcomes()
{
    // Nothing of this run reached the database: its rows may be run again,
    // and the status files it took get their names back.
    for (const int i : m_written) {
        TRemoteDataItem& item = m_list.Get(i);
        // FStatusName is filled only where a file was taken, which needs a folder, so m_folder can
        // be used here without a test.
        if (QString message; !item.FStatusName.isEmpty() &&
                             !ReturnStatusFile(*m_folder, item.FStatusFile, item.FStatusName, message)) {
            m_result.errors << message;
        }
        item.FDataStatus.clear();
        item.FStatusFile.clear();
        item.FStatusName.clear();
        m_view.RowChanged(i);
    }
    // This also keeps Execute from rebuilding the database for cancellations that were not stored.
    m_result.cancelledAny = false;
}

// The order matters: the batch opens before anything is stored, it is ended even when the folder
// or a pass failed, and the files are dealt with only once the result of the commit is known. If
// the batch cannot be opened, nothing else has been started and there is nothing to undo.
RemoteRunResult Run::Execute()
{
    CommandCode = int16_t(m_settings.command);
    QString message;
    if (BeginDBBatch(message) != kDbOk) {
        Fail(message);
        return m_result;
    }
    const bool check = m_settings.command == kRemoteCheckCommand;
    if (check) {
        m_view.SetWaitText(QStringLiteral("更新状態をチェックしています..."));
    }
    // Stand-alone checks confirm without files; cancelling still looks into a
    // configured folder, so that an update the user's PC applied is not cancelled.
    const bool lookInFolder =
        !m_settings.standAlone ||
        (!check && RemoteSettingsMissing(m_settings.folderMode, m_settings.path, m_settings.credentials).isEmpty());
    // When no folder is needed this is true and m_folder stays null, which the passes test before
    // they touch files.
    const bool folderOk = !lookInFolder || OpenFolder();
    if (folderOk && !(check ? CheckPass() : CancelPass())) {
        m_result.failed = true;
    }
    m_view.SetWaitText(QStringLiteral("処理中です..."));
    if (EndDBBatch(message) != kDbOk) {
        Fail(message);
        ForgetUncommittedOutcomes();
    } else {
        DeleteConsumedFiles();
    }
    // After the commit: a count shown before a commit that failed was not stored.
    if (m_result.failed) {
        m_view.SetProgressText(check ? QStringLiteral("チェックが失敗しました。") : QStringLiteral("削除が失敗しました。"));
    }
    // Disconnecting has to wait until here, because deleting files or giving them back their names
    // still uses the folder.
    if (m_connected) {
        DisconnectCheckFolder(*m_folder, m_settings.path);
    }
    if (!check && m_result.cancelledAny) {
        // The cancellations are stored whatever the rebuild does: the failure
        // is shown, and so is what the administrator still has to do.
        if (OptimizeDB(message) != kDbOk) {
            m_result.errors << message;
        }
    }
    return m_result;
}

}  // namespace

QString TRemoteDataItem::ColumnText(int column) const
{
    return FieldColumn(column, {&FKavUserName, &FSerialNo, &FDateTime, &FDataStatus});
}

TRemoteDataItem RemoteItemFromRow(const TKavUserRecords& rows, bool checked)
{
    const TKavUserRow& user = rows.user;
    TRemoteDataItem item;
    item.FChecked = checked;
    item.FKavUserName = AnsiBufToStr(kCodePageAnsi, user.kav_username);
    item.FSerialNo = AnsiBufToStr(kCodePageAnsi, user.serialno);
    // One date serves three purposes: the text shown, the key in the status file's prefix, and a
    // stamp to the second for taking the file. For 5 March 2024, 14:07:09 the stamp is
    // "20240305140709". The shown text follows the locale, so it is no substitute for the other
    // two.
    const QDateTime when = SystemTimeToDateTime(user.data_date);
    item.FDateTime = SystemDateTimeText(when);
    item.FDateKey = StatusDateKey(when.date());
    item.FRowStamp = when.toString(QStringLiteral("yyyyMMddHHmmss"));
    item.FKeyStatus = user.key_status;
    item.FUserAuto = user.user_auto;
    for (int a = 0; a < kAreaCount; ++a) {
        item.FAreaAuto[std::size_t(a)] = user.areas[a].auto_;
        item.FAreaUpdate[std::size_t(a)] = user.areas[a].update;
        item.FAreaStatus[std::size_t(a)] = user.areas[a].status;
    }
    return item;
}

// Leaves gUserIssueStatus at pending for the caller. Finding no users is a success with an empty
// list; after any other failure the rows added so far remain in the list.
bool GetRemoteUserList(TRemoteDataList& list, bool checked, QString& error)
{
    list.Clear();
    gUserIssueStatus = issue_state::kPending;
    TKavUserRow filter;
    filter.key_status = kListUserBlocks;
    TKavResult result;
    QString message;
    const int rc = QueryUserList(
        filter,
        [&](const TKavUserRecords& rows) {
            PumpMessages();
            list.Add(RemoteItemFromRow(rows, checked));
            return true;
        },
        result, message);
    if (rc != kDbOk && rc != kDbNoData) {
        error = message;
        return false;
    }
    return true;
}

bool IsEligibleRemoteRow(const TRemoteDataItem& item)
{
    // A confirmed row may carry a detail after its word (a status file that stayed).
    return item.FChecked && !item.FDataStatus.startsWith(remote_text::kDone) &&
           item.FDataStatus != remote_text::kCancelled && !item.FDataStatus.contains(remote_text::kFailed);
}

int FirstEligibleRemoteRow(const TRemoteDataList& list)
{
    for (int i = 0; i < list.Count(); ++i) {
        if (IsEligibleRemoteRow(list.Get(i))) {
            return i;
        }
    }
    return -1;
}

// An empty result means the settings are complete, and Execute uses it as that test. Local mode
// needs just the path; every other mode needs path, user and password together.
QString RemoteSettingsMissing(int folderMode, const QString& path, const RemoteCredentials& credentials)
{
    const bool complete = folderMode == kRemoteModeLocal
                              ? !path.isEmpty()
                              : !path.isEmpty() && !credentials.user.isEmpty() && !credentials.password.isEmpty();
    if (complete) {
        return {};
    }
    return QStringLiteral(
        "接続先の情報が設定されていません。\r\nメイン画面のメニュー [ リモート更新 ] の [ "
        "リモート更新状態チェックの接続設定 ] から設定を行ってください。");
}

// Each call gets its own Run, so the folder index and the counts start anew, while the status
// texts stay in the caller's list.
RemoteRunResult ExecuteRemoteRun(TRemoteDataList& list, const RemoteRunSettings& settings, RemoteRunView& view)
{
    return Run(list, settings, view).Execute();
}

QString CancelOutcomeText(int outcome)
{
    const QString done = QStringLiteral("リモート更新データを取り消しました。不要になったリモート更新ファイルを削除してください。");
    switch (outcome) {
        case 0:
            return done;
        case 1:
            return done + QStringLiteral("\r\n一部のリモート更新データは取り消しが実行されませんでした。");
        // Covers 2, where no row was cancelled, and any value other than 0 and 1.
        default:
            return QStringLiteral("処理が完了しました。取り消されたリモート更新データはありません。");
    }
}

}  // namespace kav
