#pragma once
// The remote status check: the users with a pending remote update, and the
// two runs over the checked rows, checking (602: confirm or fail each row by
// its status file, or confirm without files stand-alone) and cancelling (603:
// remove the pending update of each row that has no status file; stand-alone
// too, whenever a check folder is configured).
//
// A consumed status file is taken (renamed, see taken_status_files.h) before
// the batch that stores its outcome commits, and deleted only after the
// commit; a file that cannot be deleted is reported, and its row shows the
// stored outcome with that failure as its detail. The check folder is listed
// once per run, and what an earlier, killed run took is sorted out then.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/state/kav_global.h"
#include "platform/share_folder.h"
#include "bulk/kav_row_list.h"
#include "remote/remote_settings.h"

namespace kav {

struct TKavUserRecords;

struct TRemoteDataItem {
    bool FChecked = false;
    QString FKavUserName;
    QString FSerialNo;
    QString FDateTime;  // the data date as the user's locale shows it
    QString FDataStatus;
    int16_t FKeyStatus = 0;
    int32_t FUserAuto = 0;
    std::array<int32_t, kAreaCount> FAreaAuto{};
    std::array<uint16_t, kAreaCount> FAreaUpdate{};
    std::array<uint16_t, kAreaCount> FAreaStatus{};
    QString FDateKey;     // the data date as yyyymmdd, for the status file's name
    QString FRowStamp;    // the data date as yyyymmddhhmmss
    QString FStatusFile;  // the status file consumed by this run, until it is deleted
    QString FStatusName;  // its own name while it is taken (see taken_status_files.h)

    // "Kavユーザー名", "シリアル番号", "データ作成日時", "状態".
    [[nodiscard]] QString ColumnText(int column) const;
};
using TRemoteDataList = TRowList<TRemoteDataItem>;

inline constexpr int kRemoteCheckCommand = 602;
inline constexpr int kRemoteCancelCommand = 603;

// Outcome texts of the list.
namespace remote_text {
inline const QString kDone = QStringLiteral("更新完了");
inline const QString kFailed = QStringLiteral("更新失敗");
inline const QString kNotYet = QStringLiteral("未更新");
inline const QString kCancelled = QStringLiteral("取り消し");
inline const QString kAlreadyRun = QStringLiteral(
    "リモート更新が既に実行されています。メイン画面のメニュー [ リモート更新 ] の [ リモート更新状態をチェック ] "
    "を実行してください。");
}  // namespace remote_text

// The row taken from a user of the pending list (checked in mode 602).
[[nodiscard]] TRemoteDataItem RemoteItemFromRow(const TKavUserRecords& rows, bool checked);

// Fills the list with the users whose newest row is pending (issue state 90).
// False with the message of a failing query.
[[nodiscard]] bool GetRemoteUserList(TRemoteDataList& list, bool checked, QString& error);

// A row a run handles: checked, and not confirmed, cancelled or failed yet.
[[nodiscard]] bool IsEligibleRemoteRow(const TRemoteDataItem& item);
// The index of the first eligible row, -1 when there is none.
[[nodiscard]] int FirstEligibleRemoteRow(const TRemoteDataList& list);

// What the connection settings lack for a check with files: the message, or
// empty when the local folder's path, or the share's path with its user name
// and password, are there.
[[nodiscard]] QString RemoteSettingsMissing(int folderMode, const QString& path, const RemoteCredentials& credentials);

// What a run shows while it goes on.
class RemoteRunView {
public:
    virtual ~RemoteRunView() = default;
    virtual void SetWaitText(const QString& text) = 0;
    // Status panel 1.
    virtual void SetProgressText(const QString& text) = 0;
    // A row's outcome changed.
    virtual void RowChanged(int row) = 0;
};

struct RemoteRunSettings {
    int command = kRemoteCheckCommand;
    bool standAlone = false;
    int folderMode = kRemoteModeShare;
    QString path;  // the check folder as stored
    RemoteCredentials credentials;
    // The folder object of a path (MakeShareFolder unless a test hands another).
    std::function<std::shared_ptr<platform::ShareFolder>(const QString&)> makeFolder;
};

struct RemoteRunResult {
    bool failed = false;  // the pass failed (status panel 1 says so)
    int lastRow = -1;     // the last row processed
    int processed = 0;
    int cancelOutcome = 0;  // 603: 0 all cancelled, 1 some had files, 2 none cancelled
    bool cancelledAny = false;
    QStringList errors;  // to show after the run, in order
};

// Runs the check or the cancel over the list inside one database batch.
[[nodiscard]] RemoteRunResult ExecuteRemoteRun(TRemoteDataList& list, const RemoteRunSettings& settings,
                                               RemoteRunView& view);

// The information text after a cancel run without failure.
[[nodiscard]] QString CancelOutcomeText(int outcome);

}  // namespace kav
