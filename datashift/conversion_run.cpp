#include "datashift/conversion_run.h"

#include "core/text/csv_file.h"
#include "core/text/csv_line.h"
#include "core/state/kav_global.h"
#include "core/result/kav_message_box.h"
#include "core/text/text_encoding.h"
#include "datashift/input_checks.h"

#include <QFile>

namespace kav::datashift {

namespace {

const QString kStoreFailed = QStringLiteral("ユーザーの登録に失敗しました。");
const QString kErrorFileFailed = QStringLiteral("エラー書き込み用ファイルのオープンに失敗しました。");

// The error line: the reason, a comma and the line as read, except the items
// that may hold passwords.
QByteArray ErrorLine(const QString& message, const QByteArray& raw, const QString& text)
{
    return ErrorFileLine(message, raw, text, kUnreadItemFirst, kUnreadItemLast);
}

}  // namespace

bool CheckDbInfoFile(const QString& path, QString& message)
{
    const auto encoding = DetectFileEncoding(path);
    if (!encoding) {
        message = QString::fromUtf16(kOpenRefused);
        return false;
    }
    if (*encoding != kEncodingShiftJis && *encoding != kEncodingAscii) {
        message = QString::fromUtf16(kEncodingRefused);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        message = QString::fromUtf16(kOpenRefused);
        return false;
    }
    return true;
}

QString ErrorFilePath(const QString& dbInfoPath)
{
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
    QFile input(dbInfoPath);
    if (!input.open(QIODevice::ReadOnly)) {
        outcome.fileRefused = true;
        outcome.message = QString::fromUtf16(kOpenRefused);
        return outcome;
    }
    const QString errorPath = ErrorFilePath(dbInfoPath);
    QFile errorFile(errorPath);

    NameSet userNames;
    NameSet serials;
    progress.Begin();
    bool loopDone = false;
    [&] {
        if (!newDb && target.ListUserNamesAndSerials(userNames, serials, runMessage) != 0)
            return;
        if (target.LoadAreaNames(runMessage) != 0)
            return;
        if (target.BeginBatch(runMessage) != 0)
            return;
        DbInfoContext context{userNames, serials, target.AreaNames(), target.LogonFormat50()};
        DbInfoUser user;
        while (!input.atEnd()) {
            progress.Line();
            const QByteArray raw = ReadRawLine(input);
            const QString line = DecodeLineLossy(raw);
            QString lineMessage;
            bool stored = false;
            QString storeMessage;
            if (target.BeginLine(storeMessage) != 0) {
                runMessage = storeMessage;
                return;
            }
            if (ParseDbInfoLine(line, context, user, lineMessage)) {
                stored = target.StoreUser(user, storeMessage) == 0;
                if (!stored)
                    lineMessage = kStoreFailed;
            }
            if (target.EndLine(stored, storeMessage) != 0 && stored) {
                stored = false;
                lineMessage = kStoreFailed;
            }
            if (!stored) {
                if (!errorFile.isOpen() && !errorFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    runMessage = kErrorFileFailed;
                    return;
                }
                const QByteArray errorLine = ErrorLine(lineMessage, raw, line);
                if (errorFile.write(errorLine) != errorLine.size()) {
                    runMessage = kErrorFileFailed;
                    return;
                }
                ++outcome.refused;
            } else {
                ++outcome.registered;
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
    if (errorFile.isOpen()) {
        errorFile.close();
        const QString question = QStringLiteral("読み込みに失敗したデータをログファイルに出力しました。\r\n\r\n") +
                                 errorPath + QStringLiteral("\r\n\r\n") +
                                 QStringLiteral("ファイルの場所を表示しますか？");
        if (ShowMessageBox(title, question, MsgIcon::Error, MsgYes | MsgNo) == MsgYes)
            OpenFolderInExplorer(FolderOf(dbInfoPath));
        runMessage.clear();
    }
    if (!runMessage.isEmpty()) {
        ShowError(title, runMessage);
        runMessage.clear();
    }
    bool committed = true;
    if (target.InBatch()) {
        QString message;
        if (target.EndBatch(message) != 0) {
            ShowError(title, message);
            committed = false;
        }
    }
    if (loopDone) {
        QString message;
        if (target.Optimize(message) != 0)
            ShowError(title, message);
    }
    outcome.ok = committed && outcome.registered > 0;
    return outcome;
}

}  // namespace kav::datashift
