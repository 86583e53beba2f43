/*
 * Converts a DB info file into a database line by line, inside one batch on the handed-in target.
 * CheckDbInfoFile vets encoding and access first; then each line is decoded, parsed and stored
 * between BeginLine and EndLine, and ends up either registered or in the error file. Whatever
 * stops the loop, control falls through to the same closing steps: wait form closed, batch ended,
 * error file closed, messages shown, database optimised. The later steps depend on the earlier
 * results, so their order matters.
 */
#include "datashift/conversion_run.h"

#include "core/db/kav_db_connection.h"
#include "core/text/csv_file.h"
#include "core/state/kav_global.h"
#include "core/result/kav_message_box.h"
#include "core/text/text_encoding.h"
#include "datashift/error_file.h"
#include "datashift/input_checks.h"
#include "datashift/line_reader.h"
#include "platform/regular_file.h"

#include <QFile>

namespace kav::datashift {

namespace {

const QString kStoreFailed = QStringLiteral("ユーザーの登録に失敗しました。");

// Refusals of a line before its items are looked at.
const QString kLineTooLong = QStringLiteral("行の長さが上限を超えています");
const QString kNotCodePage = QStringLiteral("DB情報ファイルの行にUnicode文字が含まれているため登録できません。");

}  // namespace

bool CheckDbInfoFile(const QString& path, QString& message)
{
    // A file whose encoding cannot be determined gets the same message as one that cannot be
    // opened.
    const auto encoding = DetectFileEncoding(path);
    if (!encoding) {
        message = QString::fromUtf16(kOpenRefused);
        return false;
    }
    if (*encoding != kEncodingShiftJis && *encoding != kEncodingAscii) {
        message = QString::fromUtf16(kEncodingRefused);
        return false;
    }
    // A trial open only: the file closes when this object goes out of scope, and the conversion
    // opens its own.
    QFile file;
    if (platform::OpenRegularFile(path, file) != platform::RegularFile::Opened) {
        message = QString::fromUtf16(kOpenRefused);
        return false;
    }
    return true;
}

QString ErrorFilePath(const QString& dbInfoPath)
{
    // The suffix is appended, not swapped in: "users.csv" gives "users.csv.err", so "users.txt"
    // beside it keeps a separate error file.
    return dbInfoPath + QStringLiteral(".err");
}

ConversionOutcome ConvertDbInfoFile(const QString& dbInfoPath, bool newDb, ConversionTarget& target,
                                    ConversionProgress& progress)
{
    ConversionOutcome outcome;
    QString runMessage;
    if (!CheckDbInfoFile(dbInfoPath, runMessage)) {
        outcome.fileRefused = true;
        outcome.message = runMessage;
        return outcome;
    }
    // The path may name something else by now: opened again without blocking.
    QFile input;
    if (platform::OpenRegularFile(dbInfoPath, input) != platform::RegularFile::Opened) {
        outcome.fileRefused = true;
        outcome.message = QString::fromUtf16(kOpenRefused);
        return outcome;
    }
    const QString errorPath = ErrorFilePath(dbInfoPath);
    ErrorFile errorFile(errorPath);

    NameSet userNames;
    NameSet serials;
    progress.Begin();
    bool loopDone = false;
    // Counts every line read, refused ones included, so it matches the position in the input file
    // starting at 1.
    int lineNumber = 0;
    // The line the run stopped at, when it stopped before the end of the file.
    int firstUnread = 0;
    // Called on the spot, so that a return inside leaves only the loop and the closing steps below
    // still run.
    [&] {
        if (!newDb && target.ListUserNamesAndSerials(userNames, serials, runMessage) != 0)
            return;
        if (target.LoadAreaNames(runMessage) != 0)
            return;
        if (target.BeginBatch(runMessage) != 0)
            return;
        DbInfoContext context{userNames, serials, target.AreaNames(), target.LogonFormat50()};
        DbInfoUser user;
        RawLine raw;
        while (ReadRawLine(input, raw)) {
            ++lineNumber;
            progress.Line();
            bool foreign = false;
            const QString line = DecodeLineLossy(raw.bytes, &foreign);
            QString lineMessage;
            bool stored = false;
            QString storeMessage;
            if (target.BeginLine(storeMessage) != 0) {
                runMessage = storeMessage;
                firstUnread = lineNumber;
                return;
            }
            if (raw.tooLong) {
                lineMessage = kLineTooLong;
            } else if (foreign) {
                // What the file's code page cannot say would reach the database as U+FFFD.
                lineMessage = kNotCodePage;
            } else if (ParseDbInfoLine(line, context, user, lineMessage)) {
                stored = target.StoreUser(user, storeMessage) == 0;
                if (!stored)
                    lineMessage = kStoreFailed;
            }
            // Called for refused lines too: parsing may already have added area names, and keep =
            // false takes them out again. A failure here turns a stored line into a refused one; a
            // line already refused keeps its first reason.
            if (target.EndLine(stored, storeMessage) != 0 && stored) {
                stored = false;
                lineMessage = kStoreFailed;
            }
            // The error file is opened at the first refusal, so a run without any never opens it.
            if (!stored) {
                // A refusal that cannot be recorded stops the run at its line.
                if (!errorFile.IsOpen() && !errorFile.Open()) {
                    runMessage = kErrorFileOpenFailed;
                    firstUnread = lineNumber;
                    return;
                }
                if (!errorFile.Write(ErrorLine(lineMessage, raw.bytes, line, raw.tooLong))) {
                    runMessage = kErrorFileWriteFailed;
                    firstUnread = lineNumber;
                    return;
                }
                ++outcome.refused;
            } else {
                ++outcome.registered;
                // Added only once EndLine has kept the line, so a refused line does not leave its
                // name or serial number counted as registered.
                userNames.Add(user.userName);
                if (user.HasSerial())
                    serials.Add(user.serial);
            }
            runMessage.clear();
        }
        loopDone = true;
    }();

    progress.End();
    const QString title = QString::fromUtf8(kDbConverterTitle);
    // The batch ends before the messages: what they say of the lines is then known.
    bool committed = true;
    QString endMessage;
    if (target.InBatch() && target.EndBatch(endMessage) != 0) {
        committed = false;
    }
    const bool errorFileOpen = errorFile.IsOpen();
    // A file never opened counts as whole; an open one must also close without error.
    const bool errorFileWhole = !errorFileOpen || errorFile.Close();
    if (!errorFileWhole) {
        // The refused lines are on record nowhere: the run never says they are.
        if (runMessage.isEmpty())
            runMessage = kErrorFileWriteFailed;
    } else if (errorFileOpen) {
        const QString question = QStringLiteral("読み込みに失敗したデータをログファイルに出力しました。\r\n\r\n") +
                                 errorPath + QStringLiteral("\r\n\r\n") +
                                 QStringLiteral("ファイルの場所を表示しますか？");
        if (ShowMessageBox(title, question, MsgIcon::Error, MsgYes | MsgNo) == MsgYes)
            OpenFolderInExplorer(FolderOf(dbInfoPath));
    }
    // The reason a run stopped is shown even after the error file's question.
    if (!runMessage.isEmpty() && (committed || runMessage != endMessage)) {
        // With the batch committed no registered line was lost, hence the count 0. Otherwise the
        // bare reason is shown and the commit failure gets its own message, unless both texts are
        // the same.
        ShowError(title, committed ? NotStoredMessage(runMessage, 0, firstUnread) : runMessage);
    }
    runMessage.clear();
    if (!committed) {
        // One transaction held every line: none of them is stored.
        ShowError(title, NotStoredMessage(endMessage, outcome.registered, firstUnread));
        // Reset only after the message above has used the number of lines that were lost.
        outcome.registered = 0;
    }
    bool optimized = true;
    if (loopDone && committed) {
        QString message;
        optimized = target.Optimize(message) == 0;
        if (!optimized)
            ShowError(title, message);
    }
    // Refused lines alone do not fail the run: 8 registered and 2 refused is ok, 0 registered and
    // 10 refused is not.
    outcome.ok = committed && loopDone && optimized && errorFileWhole && outcome.registered > 0;
    return outcome;
}

}  // namespace kav::datashift
