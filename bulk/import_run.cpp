#include "bulk/import_run.h"

#include "bulk/import_lines.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/state/named_codes.h"
#include "core/text/csv_file.h"
#include "core/text/csv_line.h"
#include "core/text/kav_text.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_user_lookup.h"

#include <QFile>
#include <QFileInfo>

namespace kav {

namespace {

// The page caches of the batch and of the optimisation would grow to 65535
// pages of 8 KiB over a large file; a run only appends, so a bounded cache
// serves it as well and keeps the program small.
constexpr int kImportCacheKiB = 64 * 1024;

const QString kTitle = QString::fromLatin1(kKeydeskTitle);
const QString kStoreFailed = QStringLiteral("ユーザーの登録に失敗しました。");

// The error file, created at the first refused line.
class ErrorFile {
public:
    explicit ErrorFile(const QString& path) : m_file(path, platform::FileAccess::OwnerOnly) {}
    bool Written() const { return m_written; }
    bool Failed() const { return m_failed; }
    // Created, but a line could not be written into it.
    bool WriteFailed() const { return m_failed && m_written; }

    // cut: the line went on past what was read.
    void Add(const QString& message, const QByteArray& raw, const QString& line, int16_t code, bool cut = false)
    {
        if (m_failed)
            return;
        if (!m_file.IsOpen() && !OpenOwnerOnlyErrorFile(m_file)) {
            m_failed = true;
            return;
        }
        m_written = true;
        // The Windows password is never repeated in the clear.
        const QByteArray bytes = ErrorFileLine(
            message, raw, line, code == cmd::kUserMerge ? kMergePasswordItems : kImportPasswordItems, cut);
        m_failed = !m_file.Write(bytes);
    }

    // The file takes its name only whole; a failure leaves none.
    void Close()
    {
        if (m_file.IsOpen() && !m_file.Commit())
            m_failed = true;
    }

private:
    platform::WholeFileWriter m_file;
    bool m_written = false;
    bool m_failed = false;
};

// A line with bytes outside code page 932.
QString ForeignBytesMessage(int16_t code)
{
    return UnicodeCharMessage(code == cmd::kUserMerge ? QStringLiteral("マージファイルの行")
                                                      : QStringLiteral("インポートファイルの行"));
}

// Steps 4 and 5: the registered names and serial numbers, then the batch.
int PrepareRun(ImportContext& context, QString& message)
{
    QStringList names;
    QStringList serials;
    int rc = ListUserNamesAndSerials(names, serials, message);
    if (rc != kDbOk)
        return rc;
    context.userNames.Reserve(names.size());
    for (const QString& name : names) context.userNames.Add(name);
    for (const QString& serial : serials)
        if (!serial.isEmpty())
            context.serials.Add(serial);
    rc = BeginDBBatch(message);
    if (rc == kDbOk && !BatchDb().Exec(QStringLiteral("PRAGMA cache_size = -%1;").arg(kImportCacheKiB))) {
        message = dbmsg::kAccess;
        rc = kDbFailed;
    }
    return rc;
}

}  // namespace

QString ImportErrorFilePath(const QString& csvPath)
{
    return gDataFolder + u'/' + QFileInfo(csvPath).fileName() + QStringLiteral(".err");
}

QString LineTooLongMessage(int lineNumber)
{
    return QStringLiteral("%1行目の長さが上限を超えています。").arg(lineNumber);
}

ImportOutcome ImportUserFile(int16_t code, const QString& csvPath, const QDate& today, ImportProgress& progress)
{
    ImportOutcome outcome;
    CommandCode = code;
    QFile input;
    const QString refusal = OpenInputFile(csvPath, input);
    if (!refusal.isEmpty()) {
        ShowError(kTitle, refusal);
        return outcome;
    }
    ErrorFile errors(ImportErrorFilePath(csvPath));
    ImportContext context = MakeImportContext(code, csvPath);
    context.today = today;
    const int namesBefore = gAreaNameList.Count();
    progress.Begin();

    QString runMessage;
    // A run that stops at a line does not read the lines after it.
    int firstUnread = 0;
    QString stopMessage;
    const bool started = PrepareRun(context, runMessage) == kDbOk;
    if (!started) {
        ShowError(kTitle, runMessage);
    } else {
        int count = 0;
        while (!input.atEnd()) {
            progress.Line(++count);
            const InputLine read = ReadBoundedLine(input);
            const QByteArray& raw = read.bytes;
            bool foreign = false;
            const QString line = DecodeLineLossy(raw, &foreign);
            if (read.tooLong || foreign) {
                // Refused unread: far longer than any valid line (its start
                // goes to the error file), or holding bytes that no field could
                // store as read.
                ++outcome.refused;
                errors.Add(read.tooLong ? LineTooLongMessage(count) : ForeignBytesMessage(code), raw, line, code,
                           read.tooLong);
                continue;
            }
            // The line is one item of the batch: its area names, rows and ids
            // are kept or rolled back together.
            QString message;
            if (BeginBatchItem(message) != kDbOk) {
                firstUnread = count;
                stopMessage = message;
                break;
            }
            bool stored = code == cmd::kUserMerge ? ParseMergeLine(context, line, message)
                                                  : ParseImportLine(context, line, message);
            if (stored) {
                QString dbMessage;
                stored = WriteCurrentUser(dbMessage) == kDbOk;
                if (!stored)
                    message = kStoreFailed;
            }
            QString itemMessage;
            if (EndBatchItem(stored, itemMessage) != kDbOk && stored) {
                stored = false;
                message = kStoreFailed;
            }
            if (stored) {
                AcceptImportUser(context);
                ++outcome.stored;
                continue;
            }
            ++outcome.refused;
            errors.Add(message, raw, line, code);
        }
    }
    progress.Finish();
    errors.Close();
    if (errors.Written() || errors.Failed()) {
        outcome.errorFile = ImportErrorFilePath(csvPath);
        if (errors.Failed()) {
            ShowError(kTitle, errors.WriteFailed() ? kErrorFileWriteFailed : kErrorFileOpenFailed);
        } else if (ShowMessageBox(kTitle,
                                  QStringLiteral("読み込みに失敗したデータをログファイルに出力しました。\r\n\r\n") +
                                      outcome.errorFile + QStringLiteral("\r\n\r\nファイルの場所を表示しますか？"),
                                  MsgIcon::Error, MsgYes | MsgNo) == MsgYes) {
            OpenFolderInExplorer(gDataFolder);
        }
    }
    outcome.ok = started && firstUnread == 0;
    if (InBatchMode()) {
        QString message;
        if (EndDBBatch(message) != kDbOk) {
            // One transaction held every line: none of them is stored.
            ShowError(kTitle, NotStoredMessage(message, outcome.stored, firstUnread));
            outcome.stored = 0;
            outcome.ok = false;
        } else {
            if (firstUnread > 0)
                ShowError(kTitle, NotStoredMessage(stopMessage, 0, firstUnread));
            if (OptimizeDB(message, kImportCacheKiB) != kDbOk)
                ShowError(kTitle, message);
        }
    }
    // New area names were appended to the catalogue as they came; read it
    // again once, in name order, and without names a failed commit lost.
    QString catalogueMessage;
    if (gAreaNameList.Count() != namesBefore && !LoadAreaNameList(catalogueMessage))
        ShowError(kTitle, catalogueMessage);
    progress.End();
    return outcome;
}

}  // namespace kav
