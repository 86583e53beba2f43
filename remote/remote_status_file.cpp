#include "remote/remote_status_file.h"

#include <QtEndian>
#include <cstring>
#include <vector>

#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "platform/share_folder.h"
#include "remote/remote_check_key.h"

namespace kav {
namespace {

constexpr int kKeyNameChars = 16;
constexpr int kStatusKeySize = 8;
constexpr int kResultFailure = 9;

QString StatusCodeText(const char* format, int32_t status)
{
    return QString::fromUtf8(format).arg(uint32_t(status) & 0xFFFFu, 4, 16, QChar(u'0'));
}

}  // namespace

const QRegularExpression& StatusFileNamePattern()
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^KD\-.+\-[0-9A-F]{16,16}\-\d{4,4}\d{2,2}\d{2,2}\(\d{4,5}\d{2,2}\d{2,2}\-\d{4,5}\d{2,2}\d{2,2}\)\.log$)"));
    return pattern;
}

QString StatusDateKey(const QDate& dataDate)
{
    return dataDate.toString(QStringLiteral("yyyyMMdd"));
}

QString StatusFilePrefix(const QString& userName, const QString& serial, const QString& dateKey)
{
    return QStringLiteral("KD-") + userName + u'-' + serial.toUpper() + u'-' + dateKey;
}

bool DeriveStatusFileKey(const QString& userName, QByteArray& key, QString& error)
{
    key = QByteArray(kStatusKeySize, '\0');
    QString padded = userName;
    const qsizetype characters = userName.toUcs4().size();
    if (characters < kKeyNameChars) {
        padded += QString(kKeyNameChars - characters, u' ');
    }
    const QByteArray plain = padded.toUtf8();
    QByteArray out;
    const int32_t rc = Key8Encipher(RemoteCheckKey(), plain, out);
    if (rc != 0) {
        error = StatusCodeText("更新状態の確認準備中にエラーが発生しました。\r\nエラーコード：[%1]", rc);
        return false;
    }
    if (out.size() < kStatusKeySize) {
        error = QStringLiteral("更新状態の確認準備に失敗しました。");
        return false;
    }
    key = out.left(kStatusKeySize);
    return true;
}

QByteArray BuildStatusRecord(const StatusRecord& record)
{
    QByteArray plain(kStatusFileSize, '\0');
    std::memcpy(plain.data(), record.head.constData(), std::size_t(std::min<qsizetype>(record.head.size(), 26)));
    const uint32_t flag = qToLittleEndian(record.flag);
    std::memcpy(plain.data() + kStatusFlagOffset, &flag, 4);
    const uint32_t extra = qToLittleEndian(record.extra);
    std::memcpy(plain.data() + 30, &extra, 4);
    std::span<char> detail(plain.data() + kStatusDetailOffset, kStatusDetailSize);
    if (!StrToAnsiBuf(kCodePageAnsi, detail, record.detail)) {
        // A detail that does not fit is cut to what does; the flag tells the outcome.
        QString cut = record.detail;
        while (!cut.isEmpty() && !StrToAnsiBuf(kCodePageAnsi, detail, cut)) {
            cut.chop(1);
        }
    }
    return plain;
}

StatusRecord ParseStatusRecord(const QByteArray& plain)
{
    StatusRecord record;
    if (plain.size() < kStatusFileSize) {
        return record;
    }
    record.head = plain.left(26);
    uint32_t flag = 0;
    std::memcpy(&flag, plain.constData() + kStatusFlagOffset, 4);
    record.flag = qFromLittleEndian(flag);
    uint32_t extra = 0;
    std::memcpy(&extra, plain.constData() + 30, 4);
    record.extra = qFromLittleEndian(extra);
    record.detail =
        AnsiBufToStr(kCodePageAnsi, std::span<const char>(plain.constData() + kStatusDetailOffset, kStatusDetailSize));
    return record;
}

bool EncipherStatusFile(const QString& userName, const StatusRecord& record, QByteArray& file, QString& error)
{
    QByteArray key;
    if (!DeriveStatusFileKey(userName, key, error)) {
        return false;
    }
    const int32_t rc = Key8Encipher(key, BuildStatusRecord(record), file);
    if (rc != 0) {
        error = StatusCodeText("更新状態データの暗号化中にエラーが発生しました。\r\nエラーコード：[%1]", rc);
        return false;
    }
    return true;
}

QString TakenStatusName(const QString& statusName, const QString& pendingStamp, const QString& settledStamp)
{
    return statusName + u'.' + pendingStamp + u'-' + settledStamp + QStringLiteral(".consumed");
}

bool ParseTakenStatusName(const QString& name, TakenStatusFile& taken)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(.+)\.(\d{14})-(\d{14})\.consumed$)"));
    static const QRegularExpression parts(QStringLiteral(R"(^KD\-(.+)\-([0-9A-F]{16})\-\d{8}\()"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch() || !StatusFileNamePattern().match(match.captured(1)).hasMatch()) {
        return false;
    }
    const QRegularExpressionMatch user = parts.match(match.captured(1));
    if (!user.hasMatch()) {
        return false;
    }
    taken = {name, match.captured(1), user.captured(1), user.captured(2), match.captured(2), match.captured(3)};
    return true;
}

int StatusFolderIndex::Load(platform::ShareFolder& folder, QString& error)
{
    m_names.clear();
    m_taken.clear();
    std::vector<platform::ShareEntry> entries;
    if (const uint32_t status = folder.List(entries); status != 0) {
        error = QStringLiteral("更新状態の確認に失敗しました。\r\n[Status = %1]").arg(status);
        return kResultFailure;
    }
    for (const platform::ShareEntry& entry : entries) {
        if (entry.folder || !entry.regular || entry.size != kStatusFileSize) {
            continue;
        }
        if (TakenStatusFile taken; ParseTakenStatusName(entry.name, taken)) {
            m_taken.push_back(taken);
        } else if (StatusFileNamePattern().match(entry.name).hasMatch()) {
            Add(entry.name);
        }
    }
    return 0;
}

void StatusFolderIndex::Add(const QString& statusName)
{
    // The dates in parentheses end every matching name and hold no "(".
    m_names.insert(statusName.left(statusName.lastIndexOf(u'(')).toCaseFolded(), statusName);
}

QString StatusFolderIndex::Find(const QString& prefix) const
{
    return m_names.value(prefix.toCaseFolded());
}

int ReadStatusFile(platform::ShareFolder& folder, const StatusFolderIndex& index, const QString& userName,
                   const QString& prefix, bool reading, StatusFileResult& result, QString& error)
{
    result = StatusFileResult{};
    result.fileName = index.Find(prefix);
    if (result.fileName.isEmpty()) {
        result.outcome = kStatusNoFile;
        return 0;
    }
    if (!reading) {
        result.outcome = kStatusFound;
        return 0;
    }
    QByteArray data;
    const uint32_t status = folder.Read(result.fileName, kStatusFileSize, data);
    if (status == platform::share_status::kFileNotFound || status == platform::share_status::kAccessDenied) {
        error = QStringLiteral("更新状態ファイルのオープンに失敗しました。");
        return kResultFailure;
    }
    QByteArray key;
    if (!DeriveStatusFileKey(userName, key, error)) {
        return kResultFailure;
    }
    if (status != 0 || data.size() != kStatusFileSize) {
        error = QStringLiteral("更新状態の確認に失敗しました。");
        return kResultFailure;
    }
    QByteArray plain;
    if (const int32_t rc = Key8Decipher(key, data, plain); rc != 0) {
        error = StatusCodeText("更新状態データの復号中にエラーが発生しました。\r\nエラーコード：[%1]", rc);
        return kResultFailure;
    }
    const StatusRecord record = ParseStatusRecord(plain);
    result.outcome = record.flag != 0 ? kStatusFailed : kStatusUpdated;
    result.detail = record.flag != 0 ? record.detail : QString();
    return 0;
}

int ReadStatusFile(platform::ShareFolder& folder, const QString& userName, const QString& prefix, bool reading,
                   StatusFileResult& result, QString& error)
{
    result = StatusFileResult{};
    StatusFolderIndex index;
    if (index.Load(folder, error) != 0) {
        return kResultFailure;
    }
    return ReadStatusFile(folder, index, userName, prefix, reading, result, error);
}

bool DeleteStatusFile(platform::ShareFolder& folder, const QString& fileName, QString& error)
{
    const uint32_t status = folder.Remove(fileName);
    if (status == 0) {
        return true;
    }
    error = QStringLiteral("%1").arg(status, 2, 10, QChar(u'0'));
    return false;
}

}  // namespace kav
