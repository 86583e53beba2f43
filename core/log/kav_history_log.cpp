/*
 * Turns the current user's rows into encrypted records of fixed size, appended to one open file.
 * CommandCode, gRemoteMode and the area task codes decide which areas get a line; each line is
 * then cut or padded, encrypted and appended. OpenHistoryLog must have succeeded and the cipher
 * procedure's cell must be filled beforehand, otherwise every write returns false.
 */
#include "core/log/kav_history_log.h"

#include "core/text/code_page.h"
#include "core/state/command_captions.h"
#include "core/state/kav_global.h"
#include "core/binding/kav_lib.h"
#include "core/log/kav_log_items.h"
#include "core/log/kav_log_text.h"
#include "platform/whole_file.h"

#include <QDir>
#include <QFileInfo>

namespace kav {

QFile gHistoryFile;

namespace {

// The operation text of an area, or an empty text when it gets no line; *stop
// is set when the command writes no history at all.
QString OperationText(int area, bool* stop)
{
    // There are two ways to yield nothing: an empty text skips just this area, while *stop ends
    // the loop over the areas.
    const bool remote = gRemoteMode;
    const uint16_t task = gAreaTaskCodes[size_t(area)];
    *stop = false;
    switch (CommandCode) {
        case cmd::kKeyIssue:
            switch (task) {
                case kTaskIssue:
                    return remote ? QStringLiteral("リモート発行") : QStringLiteral("発行");
                case kTaskUpdate:
                    return remote ? QStringLiteral("リモート更新") : QStringLiteral("更新");
                case kTaskDelete:
                    return remote ? QStringLiteral("リモート削除") : QStringLiteral("削除");
                default:
                    return QString();
            }
        case cmd::kKeyInvalidate:
        case cmd::kPassChangeIssuer:
        case cmd::kPassChangeOwner:
        case cmd::kContinuousIssue:
        case cmd::kContinuousUpdate:
        case cmd::kContinuousDelete:
        case cmd::kKeyRead:
            // These commands ignore the task code, so the area's update flag alone decides whether
            // it gets a line.
            return CardCommandName(CommandCode, remote);
        case cmd::kWriteToKey:
            return QStringLiteral("書き出し発行");
        case cmd::kRemoteCsvIssue:
            return task == kTaskUpdate ? QStringLiteral("リモート更新") : QString();
        default:
            *stop = true;
            return QString();
    }
}

// An unlisted status gives an empty item rather than none, so the items after it keep their
// positions.
QString StatusText(int status)
{
    switch (status) {
        case 4:
            return QStringLiteral("発行");
        case 5:
            return QStringLiteral("更新");
        case 6:
            return QStringLiteral("削除");
        default:
            return QString();
    }
}

// The number of items depends on the area: 5 for a standard area, 11 for the logon area and 1 for
// the others. Areas left over after the named cases index rows.ext from kAreaExt1.
QStringList AreaItems(const TKavUserRecords& rows, int area)
{
    QStringList items;
    if (area < kStdAreaCount) {
        const TKavStdRow& row = rows.std[area];
        // sharedKeys is read up to its first zero byte or for 9 bytes, so it needs no terminator
        // within those 9.
        items << AnsiField(rows.names[area].areaname) << AnsiField(rows.names[area].subcode)
              << AnsiField(row.operator_id) << AnsiField(row.invalid_date)
              << QString::fromLatin1(row.std_data.sharedKeys, qsizetype(strnlen(row.std_data.sharedKeys, 9)));
    } else if (area == kAreaLogon) {
        const TKavLogonRow& row = rows.logon;
        items << AnsiField(row.username) << AnsiField(row.fullname) << AnsiField(row.comment) << AnsiField(row.alias)
              << AnsiField(row.invalid_date) << AnsiField(row.extcode) << AnsiField(row.domain) << AnsiField(row.group);
        // Each bit becomes an item of its own, lowest first: a function value of 5 gives "1", "0",
        // "1".
        for (int bit : {1, 2, 4}) {
            items << ((row.function & bit) != 0 ? QStringLiteral("1") : QStringLiteral("0"));
        }
    } else if (area == kAreaUArea) {
        items << WideField(rows.uarea.uarea_data.accountFile);
    } else {
        items << WideField(rows.ext[area - kAreaExt1].filename);
    }
    return items;
}

}  // namespace

bool OpenHistoryLog(const QString& path)
{
    // QFile must not be given a new name while it is open, so an earlier log is closed first.
    CloseHistoryLog();
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        return false;
    }
    gHistoryFile.setFileName(path);
    return gHistoryFile.open(QIODevice::WriteOnly | QIODevice::Append);
}

void CloseHistoryLog()
{
    if (gHistoryFile.isOpen()) {
        gHistoryFile.close();
    }
}

QStringList BuildHistoryLines(const TKavUserRecords& rows)
{
    QStringList lines;
    const TKavUserRow& user = rows.user;
    for (int area = 0; area < kAreaCount; ++area) {
        bool stop = false;
        const QString operation = OperationText(area, &stop);
        if (stop) {
            break;
        }
        // Both conditions must hold: the command has a text for this area, and the area's update
        // flag is exactly 1.
        if (operation.isEmpty() || user.areas[area].update != 1) {
            continue;
        }
        QStringList items;
        // These six items lead every line whatever the area; the area's own items follow them.
        items << operation << StatusText(user.areas[area].status) << SystemTimeText(user.key_date)
              << AnsiField(user.kav_username) << AnsiField(user.serialno) << AreaLabel(area);
        items << AreaItems(rows, area);
        lines << JoinLogItems(items);
    }
    return lines;
}

bool BuildHistoryLine()
{
    TKavUserRecords rows;
    LoadCurrentUserRecords(rows);
    bool allWritten = true;
    for (const QString& line : BuildHistoryLines(rows)) {
        // The write stands before && so that one failed line does not keep the later ones from
        // being tried. With no lines at all the result stays true.
        allWritten = WriteHistoryLine(line) && allWritten;
    }
    return allWritten;
}

QByteArray HistoryPlainRecord(const QString& line)
{
    const QByteArray bytes = AnsiTextWithReplacement(line);
    // Keep at least one zero byte after the text and never split a character.
    qsizetype end = 0;
    // Walks whole characters, and end marks the last one that fits. With 500-byte records the text
    // may take 499 bytes: a two-byte character starting at offset 498 would reach 500, so it is
    // dropped and the record ends in two zero bytes.
    for (qsizetype i = 0; i < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        // These are the lead byte ranges of Shift_JIS (code page 932), where such a byte forms one
        // character with the byte after it.
        const qsizetype length = ((byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC)) ? 2 : 1;
        if (i + length > kHistoryRecordSize - 1) {
            break;
        }
        i += length;
        end = i;
    }
    QByteArray record(kHistoryRecordSize, '\0');
    std::memcpy(record.data(), bytes.constData(), std::size_t(end));
    return record;
}

bool WriteHistoryLine(const QString& line)
{
    // The cell is null until its library is loaded, and calling through it then would crash.
    if (!gHistoryFile.isOpen() || !proc::KavQdvNewCipherDataAnyKey) {
        return false;
    }
    const QByteArray plain = HistoryPlainRecord(line);
    QByteArray cipher(kHistoryRecordSize, '\0');
    char qdvNo[5] = {};
    char status[5] = {};
    // Plain and cipher buffers have the same fixed size, which keeps records equally long in the
    // file. A nonzero return code leaves the file untouched.
    const uint16_t rc = proc::KavQdvNewCipherDataAnyKey(
        kHistoryRecordSize, reinterpret_cast<const uint8_t*>(gStartupKeyId), 1, qdvNo,
        reinterpret_cast<const uint8_t*>(plain.constData()), reinterpret_cast<uint8_t*>(cipher.data()), status);
    if (rc != 0) {
        return false;
    }
    // A record cut short would shift every later one off its 500-byte bounds.
    return platform::AppendRecord(gHistoryFile.handle(), cipher);
}

}  // namespace kav
