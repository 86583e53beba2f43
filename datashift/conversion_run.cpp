#include "datashift/conversion_run.h"

#include "core/text/code_page.h"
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

bool IsLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A line as text. Bytes that are not code page 932 become U+FFFD, which no
// field accepts, so such a line is refused by the check of its field.
QString DecodeLine(const QByteArray& bytes)
{
    if (auto text = DecodeCodePage(bytes, kCodePageAnsi))
        return *text;
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const qsizetype length = IsLeadByte(b) && i + 1 < bytes.size() ? 2 : 1;
        if (const auto part = DecodeCodePage(bytes.mid(i, length), kCodePageAnsi)) {
            text += *part;
            i += length;
        } else {
            text += QChar(0xFFFD);
            ++i;
        }
    }
    return text;
}

// The text in code page 932; a character outside it becomes "?".
QByteArray EncodeLossy(const QString& text)
{
    if (auto bytes = EncodeCodePage(text, kCodePageAnsi))
        return *bytes;
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const auto part = EncodeCodePage(QStringView(text).mid(i, length), kCodePageAnsi);
        bytes += part ? *part : QByteArray("?");
        i += length - 1;
    }
    return bytes;
}

// The error line: the reason, a comma and the line as read, except the items
// that may hold passwords.
QByteArray ErrorLine(const QString& message, const QByteArray& raw, const QString& text)
{
    const QString masked = MaskCsvItems(text, kUnreadItemFirst, kUnreadItemLast);
    QByteArray line = EncodeLossy(message);
    line += ',';
    line += masked == text ? raw : EncodeLossy(masked);
    line += "\r\n";
    return line;
}

QByteArray ReadLine(QFile& file)
{
    QByteArray line = file.readLine();
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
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
            const QByteArray raw = ReadLine(input);
            const QString line = DecodeLine(raw);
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
