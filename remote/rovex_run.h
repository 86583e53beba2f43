#pragma once
// The two passes of the CSV list for remote update files over one file: the
// listing pass shows every line checked against the database (and changes
// nothing there), the creation pass writes one remote update file per good
// line and stores its user as pending (issue state 90).
//
// Row i of the list is line i of the file; the creation pass updates the row
// of the line it handles and never looks rows up by name. Each user is one
// item of the batch: its file is written under a temporary name and gets its
// own name only when the batch has committed; a file whose database row was
// not committed (the write, the item or the batch's commit failed) is removed
// again and its row shows "失敗".

#include "bulk/kav_row_list.h"
#include "core/db/kav_staged_files.h"
#include "remote/rovex_rules.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace kav {

struct TRovexDataItem {
    QString FKavUserName;
    QString FSerialNo;
    QString FDataType;    // "発行", "更新", "CSVエラー", "DBエラー"
    QString FDataStatus;  // why a line was refused, or "成功" / "失敗"

    // "Kavユーザー名", "シリアル番号", "ファイル内容", "ステータス".
    [[nodiscard]] QString ColumnText(int column) const;
};
using TRovexDataList = TRowList<TRovexDataItem>;

namespace rovex_text {
inline const QString kSuccess = QStringLiteral("成功");
inline const QString kFailure = QStringLiteral("失敗");
}  // namespace rovex_text

// What a pass shows while it goes on.
class RovexRunView {
public:
    virtual ~RovexRunView() = default;
    virtual void LinesCounted(int lines) = 0;  // listing: "<n>件"
    virtual void FilesCounted(int files) = 0;  // creation: "<n>件 作成しました。"
    virtual void ShowRow(int row) = 0;         // the creation pass works on this row
    virtual void RowChanged(int row) = 0;
    virtual void PumpMessages() = 0;
};

// The file must exist, be a regular file that can be read, and be in code
// page 932 or plain ASCII; the message otherwise.
[[nodiscard]] QString CheckRovexFile(const QString& path);

struct RovexListing {
    bool ok = false;  // some line can be issued or updated, and no error
    QString error;
    StagedLeftovers leftovers;  // what an earlier pass that was killed left
};
// The listing pass: the list is filled afresh, one row per line. First
// settles what an earlier creation pass that was killed left in the folder,
// so that a user it stored as pending is listed with its file.
[[nodiscard]] RovexListing ListRovexFile(RovexMode mode, bool onlyOwnerPassword, const QString& path,
                                         TRovexDataList& rows, RovexRunView& view);

struct RovexRunInput {
    RovexMode mode = RovexMode::Issue;
    bool onlyOwnerPassword = false;
    QString path;
    QDate start;
    QString days;
    // The moment the administrator ran the pass (its start date was checked
    // against its day): the date of the pass's rows and of its files' names.
    // Invalid: the clock when the pass starts.
    QDateTime now;
    char issuer[17] = {};
    char owner[17] = {};
};

struct RovexCreation {
    int written = 0;           // files written and committed
    QString lastFile;          // the path of the last of them
    QString error;             // shown by the dialog
    StagedLeftovers leftovers;  // what an earlier pass that was killed left
};
// The creation pass in its own batch. Stops at the first user whose file or
// database write fails; the users before it stay written. First settles what
// an earlier pass that was killed left in the folder (see
// SettleRemoteLeftovers). A file whose rename fails after the commit stays
// under its temporary name for the next pass, and the error names it.
[[nodiscard]] RovexCreation CreateRemoteFiles(const RovexRunInput& input, TRovexDataList& rows, RovexRunView& view);

}  // namespace kav
