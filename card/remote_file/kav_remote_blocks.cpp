#include "card/remote_file/kav_remote_blocks.h"

#include <QDir>

#include <algorithm>
#include <cstring>

#include "card/areas/kav_area_commands.h"
#include "card/records/kav_carvo_state.h"

namespace kav {
namespace {

constexpr int kNameOffset = 0;
constexpr int kSerialOffset = 21;
constexpr int kUpdateWordsOffset = 38;
constexpr int kFirstCommandOffset = 56;
constexpr int kKavUserNameField = 21;
constexpr int kSerialField = 17;
constexpr uint16_t kRemoteFileVersion = 2;

void Put(QByteArray& block, int offset, const void* data, int size)
{
    std::memcpy(block.data() + offset, data, std::size_t(size));
}

void PutU16(QByteArray& block, int offset, uint16_t value)
{
    Put(block, offset, &value, sizeof value);
}

void PutText(QByteArray& block, int offset, const QByteArray& text, int field)
{
    Put(block, offset, text.constData(), std::min(int(text.size()), field - 1));
}

void PutUserHead(QByteArray& block, const RemoteUser& user, const std::array<uint16_t, kAreaCount>& updateWords)
{
    PutText(block, kNameOffset, user.kavUserName, kKavUserNameField);
    PutText(block, kSerialOffset, user.serial, kSerialField);
    for (int i = 0; i < kAreaCount; ++i) {
        PutU16(block, kUpdateWordsOffset + 2 * i, updateWords[std::size_t(i)]);
    }
}

void PutSlot(QByteArray& block, int area, bool format50)
{
    const uint32_t command = AreaCommands[area];
    const int offset = RemoteCommandOffset(area, format50);
    PutU16(block, offset, uint16_t(command & 0xFFFF));
    const int slot = offset + 2;
    switch (command) {
        case kAreaCmdPassChange:
            Put(block, slot, &gPassChange.changeIssuer, 4);
            Put(block, slot + 4, &gPassChange.changeOwner, 4);
            Put(block, slot + 8, &gPassChange.enable[area], 4);
            Put(block, slot + 12, &gPassChange.head, sizeof(TKavAreaPassHead));
            break;
        case kAreaCmdIssue:
        case kAreaCmdUpdate:
            Put(block, slot, AreaRecordData(area, format50), AreaRecordSize(area, format50));
            break;
        case kAreaCmdDelete:
            Put(block, slot, &gDeleteRecs[area], sizeof(TKavDeleteRec));
            break;
        default:
            break;
    }
}

bool AllDigits(const QByteArray& text)
{
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !text.isEmpty();
}

// Characters a file name may not hold on the users' PCs, and the path
// separator here: a name holding one would leave the folder of the files.
bool UsableInFileName(const QString& part)
{
    if (part.isEmpty() || part == "." || part == "..") {
        return false;
    }
    for (const QChar c : part) {
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace

int RemoteCommandOffset(int area, bool format50)
{
    int offset = kFirstCommandOffset;
    for (int i = 0; i < area; ++i) {
        offset += 2 + AreaRecordSize(i, format50);
    }
    return offset;
}

QByteArray BuildRemoteMainBlock(const RemoteUser& user)
{
    const bool f50 = user.format50;
    QByteArray block(RemoteBlockSize(f50), '\0');
    PutUserHead(block, user, user.updateWords);
    for (int i = 0; i < kAreaCount; ++i) {
        PutSlot(block, i, f50);
    }
    int trailer = RemoteCommandOffset(kAreaCount, f50);  // 6984 + D
    PutU16(block, trailer, kRemoteFileVersion);
    PutU16(block, trailer + 2, user.versionMajor);
    PutU16(block, trailer + 4, user.versionMinor);
    PutU16(block, trailer + 6, user.versionRelease);
    Put(block, trailer + 8, user.startupKey.constData(), std::min<int>(user.startupKey.size(), kKeyBytes));
    PutU16(block, trailer + 17, user.fingerprint);
    if (user.fingerprintChanged) {
        Put(block, trailer + 273, gUpdateHead.currentIssuer, kPasswordField);
    }
    return block;
}

QByteArray BuildRemoteSecondBlock(const RemoteUser& user)
{
    const bool f50 = user.format50;
    QByteArray block(RemoteBlockSize(f50), '\0');
    std::array<uint16_t, kAreaCount> words{};
    words[AreaLogon] = 1;
    PutUserHead(block, user, words);
    const int offset = RemoteCommandOffset(AreaLogon, f50);
    PutU16(block, offset, uint16_t(kAreaCmdUpdate));
    Put(block, offset + 2, AreaRecordData(AreaLogon, f50), AreaRecordSize(AreaLogon, f50));
    return block;
}

QByteArray BuildRemoteOuterHead(const QByteArray& startDate, const QByteArray& days, bool format50)
{
    QByteArray head(kRemoteOuterHead, '\0');
    PutText(head, 0, startDate, 9);
    PutText(head, 9, days, 5);
    PutText(head, 14, format50 ? "5" : "4", 5);
    return head;
}

bool RemoteValidity(const QByteArray& startDate, const QByteArray& days, QDate& start, QDate& end)
{
    if (startDate.size() != 8 || !AllDigits(startDate) || days.size() > 4 || !AllDigits(days)) {
        return false;
    }
    start = QDate::fromString(QString::fromLatin1(startDate), QStringLiteral("yyyyMMdd"));
    const int count = days.toInt();
    if (!start.isValid() || count < 1) {
        return false;
    }
    end = start.addDays(count - 1);
    return true;
}

QString RemoteFilesFolder(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("Remote Files"));
}

QString RemoteFileKey(const QString& kavUserName, const QString& serial, const QDate& today)
{
    if (!UsableInFileName(kavUserName) || !UsableInFileName(serial)) {
        return {};
    }
    return QStringLiteral("KD-%1-%2-%3").arg(kavUserName, serial, today.toString(QStringLiteral("yyyyMMdd")));
}

QString RemoteFileName(const QString& kavUserName, const QString& serial, const QDate& today, const QDate& start,
                       const QDate& end)
{
    const QString key = RemoteFileKey(kavUserName, serial, today);
    if (key.isEmpty()) {
        return {};
    }
    const QString ymd = QStringLiteral("yyyyMMdd");
    return key + QStringLiteral("(%1-%2).dat").arg(start.toString(ymd), end.toString(ymd));
}

}  // namespace kav
