#include "remote/rovex_run.h"

#include "bulk/import_run.h"
#include "card/driver/kav_carvo.h"
#include "card/qdv/kav_remote_id.h"
#include "card/remote_file/kav_remote_blocks.h"
#include "card/remote_file/kav_remote_leftovers.h"
#include "card/remote_file/kav_remote_params.h"
#include "card/remote_file/kav_remote_write.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
#include "core/db/kav_staged_files.h"
#include "core/result/kav_message.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/csv_file.h"
#include "core/text/kav_text.h"
#include "core/text/text_encoding.h"
#include "core/users/kav_user_records.h"
#include "platform/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <utility>
#include <vector>

namespace kav {
namespace {

const QString kReadError = QStringLiteral("CSVファイルの読み込み中にエラーが発生しました。");

void AddLine(QString& text, const QString& line)
{
    text = text.isEmpty() ? line : text + QStringLiteral("\r\n") + line;
}

// The file opened for one pass.
bool OpenRovexFile(const QString& path, QFile& file, QString& error)
{
    error = CheckRovexFile(path);
    if (error.isEmpty() && platform::OpenRegularFile(path, file) != platform::RegularFile::Opened)
        error = kReadError;
    return error.isEmpty();
}

// Reads the next line of the list; the message of a line refused unread:
// one far longer than any valid line, or one with bytes outside code page 932.
QString NextListLine(QFile& file, int number, QString& line)
{
    const InputLine read = ReadBoundedLine(file);
    if (read.tooLong)
        return LineTooLongMessage(number);
    bool foreign = false;
    line = DecodeLineLossy(read.bytes, &foreign);
    return foreign ? UnicodeCharMessage(QStringLiteral("CSVファイルの行")) : QString();
}

// Step 4 of a user: the remote parameters of the list's files. The execution
// password stays empty; the remote key is made from the card's serial number.
bool SetRemoteCondition(const RovexRunInput& input, QString& message)
{
    AcceptedRemoteParams params;
    const QString serial = AnsiField(gUserRow.serialno);
    if (!serial.isEmpty()) {
        QString key;
        if (!CipherRemoteId(serial, key, message) || !StrToAnsiBuf(kCodePageAnsi, params.key, key))
            return false;
    }
    if (!DateToYmdBuf(params.startDate, input.start) || !StrToAnsiBuf(kCodePageAnsi, params.days, input.days)) {
        message = QStringLiteral("有効な日数を入力してください。");
        return false;
    }
    SetRemoteGlobals(params);
    return true;
}

// A user of the creation pass: its file written, then its row stored as
// pending inside its own batch item. False with the message when the pass
// must stop; the file is then gone again.
bool WriteUser(const RovexRunInput& input, QString& file, QString& message)
{
    QString check;
    if (!QdvCipherHex(QString::fromLatin1(input.issuer), check, message) ||
        !SetAnsiField(gUserRow.user_data.issuerPwCheck, check) || !SetRemoteCondition(input, message))
        return false;
    uint8_t aborted = 0;
    TKavResult result;
    gRemoteFilePath.clear();
    // The file is staged in the user's line: it gets its name with the
    // batch's commit, and a line that is rolled back takes it away.
    const bool written = ExecKeyProcess(aborted, input.issuer, input.issuer, input.owner, result, message);
    file = gRemoteFilePath;
    bool stored = written && aborted == 0;
    if (stored) {
        gUserIssueStatus = issue_state::kPending;
        stored = WriteCurrentUser(message) == kDbOk;
    }
    QString itemMessage;
    if (EndBatchItem(stored, itemMessage) != kDbOk && stored) {
        stored = false;
        message = itemMessage;
    }
    if (!stored) {
        file.clear();
    }
    return stored;
}

}  // namespace

QString TRovexDataItem::ColumnText(int column) const
{
    return FieldColumn(column, {&FKavUserName, &FSerialNo, &FDataType, &FDataStatus});
}

QString CheckRovexFile(const QString& path)
{
    return InputFileRefusal(path);
}

RovexListing ListRovexFile(RovexMode mode, bool onlyOwnerPassword, const QString& path, TRovexDataList& rows,
                           RovexRunView& view)
{
    RovexListing listing;
    rows.Clear();
    view.LinesCounted(0);
    QFile file(path);
    if (!OpenRovexFile(path, file, listing.error) ||
        !SettleRemoteLeftovers(gDataFolder, listing.leftovers, listing.error))
        return listing;
    // The checks add new area names to the database as the import does; the
    // listing keeps none of them: every line is rolled back.
    if (BeginDBBatch(listing.error) != kDbOk)
        return listing;
    CommandCode = cmd::kRemoteCsvIssue;
    RovexPass pass = MakeRovexPass(mode, false, onlyOwnerPassword, path);
    int lines = 0;
    while (!file.atEnd()) {
        view.PumpMessages();
        QString line;
        TRovexDataItem item;
        item.FDataStatus = NextListLine(file, lines + 1, line);
        if (!item.FDataStatus.isEmpty()) {
            // Refused unread, as the import refuses it.
            item.FDataType = rovex_kind::kCsvError;
            rows.Add(item);
            view.LinesCounted(++lines);
            continue;
        }
        QString message;
        if (BeginBatchItem(message) != kDbOk) {
            listing.error = message;
            break;
        }
        if (!ParseRovexLine(pass, line, item.FKavUserName, item.FDataStatus)) {
            item.FDataType = rovex_kind::kCsvError;
        } else if (!EncodeCodePage(item.FKavUserName, kCodePageAnsi)) {
            item.FDataType = rovex_kind::kCsvError;
            item.FDataStatus = UnicodeCharMessage(QStringLiteral("Kavユーザー名"));
        } else {
            (void)CheckRovexUser(pass, item.FKavUserName, item.FDataType, item.FDataStatus);
        }
        item.FSerialNo = AnsiField(gUserRow.serialno);
        (void)EndBatchItem(false, message);
        rows.Add(item);
        view.LinesCounted(++lines);
    }
    if (file.error() != QFileDevice::NoError && listing.error.isEmpty())
        listing.error = kReadError;
    QString endMessage;
    if (EndDBBatch(endMessage) != kDbOk && listing.error.isEmpty())
        listing.error = endMessage;
    listing.ok = listing.error.isEmpty() && pass.issuable + pass.updatable > 0;
    return listing;
}

RovexCreation CreateRemoteFiles(const RovexRunInput& input, TRovexDataList& rows, RovexRunView& view)
{
    RovexCreation creation;
    QFile file(input.path);
    // A pass killed before or after its commit left its files under temporary names.
    if (!OpenRovexFile(input.path, file, creation.error) ||
        !SettleRemoteLeftovers(gDataFolder, creation.leftovers, creation.error) ||
        BeginDBBatch(creation.error) != kDbOk)
        return creation;
    CommandCode = cmd::kRemoteCsvIssue;
    // The list only ever writes remote update files: the card in the reader is never touched.
    const bool remoteBefore = std::exchange(gRemoteMode, true);
    RovexPass pass = MakeRovexPass(input.mode, true, input.onlyOwnerPassword, input.path);
    if (input.now.isValid())
        pass.now = SystemTimeFrom(input.now);
    struct Written {
        int row;
        QString file;
    };
    std::vector<Written> written;
    const auto fail = [&rows, &view](int row) {
        rows.Get(row).FDataStatus = rovex_text::kFailure;
        view.RowChanged(row);
    };
    for (int row = 0; !file.atEnd(); ++row) {
        view.PumpMessages();
        QString line;
        if (!NextListLine(file, row + 1, line).isEmpty())
            continue;  // listed as refused
        QString message;
        if (BeginBatchItem(message) != kDbOk) {
            creation.error = message;
            break;
        }
        QString userName;
        QString kind;
        const bool good = ParseRovexLine(pass, line, userName, message) &&
                          CheckRovexUser(pass, userName, kind, message) &&
                          (kind == rovex_kind::kIssue || kind == rovex_kind::kUpdate);
        // Only a line listed under the same name gets a file: the file may
        // have changed since the administrator saw the list.
        if (!good || row >= rows.Count() || rows.Get(row).FKavUserName != userName) {
            (void)EndBatchItem(false, message);
            continue;
        }
        view.ShowRow(row);
        QString path;
        if (!WriteUser(input, path, message)) {
            fail(row);
            creation.error = message;
            break;
        }
        written.push_back({row, path});
        rows.Get(row).FDataStatus = rovex_text::kSuccess;
        view.RowChanged(row);
        view.FilesCounted(int(written.size()));
    }
    if (file.error() != QFileDevice::NoError && creation.error.isEmpty())
        creation.error = kReadError;
    QString endMessage;
    if (EndDBBatch(endMessage) != kDbOk) {
        // Nothing of the pass was stored: its files went with the batch.
        for (const Written& w : written) {
            fail(w.row);
        }
        written.clear();
        AddLine(creation.error, endMessage);
    }
    // A committed user whose file could not be named keeps it under its
    // temporary name; the next pass names it.
    if (const QStringList unrenamed = TakeUnrenamedFiles(); !unrenamed.isEmpty()) {
        QSet<QString> unnamed;
        for (const QString& temporary : unrenamed) {
            unnamed.insert(QFileInfo(StagedFinalPath(temporary)).absoluteFilePath());
        }
        // Its row is stored, but no PC finds its file under the final name:
        // no success for it, even where an older file holds that name.
        std::erase_if(written, [&](const Written& w) {
            if (!unnamed.contains(QFileInfo(w.file).absoluteFilePath())) {
                return false;
            }
            fail(w.row);
            return true;
        });
        AddLine(creation.error,
                QStringLiteral("リモート更新ファイルの名前を変更できませんでした。一時ファイルのまま残しています。\r\n") +
                    unrenamed.join(QStringLiteral("\r\n")));
    }
    gRemoteMode = remoteBefore;
    creation.written = int(written.size());
    if (!written.empty())
        creation.lastFile = written.back().file;
    view.FilesCounted(creation.written);
    return creation;
}

}  // namespace kav
