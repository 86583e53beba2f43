#include "remote/user_pc/remote_update_read.h"

#include <QRegularExpression>
#include <cstring>

#include "card/areas/kav_area_commands.h"
#include "card/areas/kav_area_common.h"
#include "card/records/kav_card_state.h"
#include "card/records/kav_carvo_state.h"
#include "card/remote_file/kav_remote_blocks.h"
#include "card/remote_file/kav_remote_file.h"
#include "core/state/card_system_config.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"

namespace kav {
namespace {

constexpr int kNameField = 21;
constexpr int kSerialOffset = 21;
constexpr int kSerialField = 17;

uint16_t U16(const QByteArray& block, int offset)
{
    uint16_t v = 0;
    std::memcpy(&v, block.constData() + offset, 2);
    return v;
}

int32_t I32(const QByteArray& block, int offset)
{
    int32_t v = 0;
    std::memcpy(&v, block.constData() + offset, 4);
    return v;
}

// A text field up to its first NUL.
QByteArray Field(const QByteArray& block, int offset, int size)
{
    const QByteArray field = block.mid(offset, size);
    const qsizetype nul = field.indexOf('\0');
    return nul < 0 ? field : field.left(nul);
}

QString Text(const QByteArray& block, int offset, int field)
{
    return AnsiBufToStr(kCodePageAnsi, std::span<const char>(block.constData() + offset, std::size_t(field)));
}

}  // namespace

bool ParseUpdateFileName(const QString& name, UpdateFileName& parts)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^KD\-(.+)\-([0-9A-F]{16})\-\d{8}\((\d{8,9})\-(\d{8,9})\)\.dat$)"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch()) {
        return false;
    }
    parts = {match.captured(1), match.captured(2), match.captured(3), match.captured(4)};
    return true;
}

std::optional<bool> RemoteFileFormat(qsizetype size)
{
    if (size == RemoteFileSize(true)) {
        return true;
    }
    if (size == RemoteFileSize(false)) {
        return false;
    }
    return std::nullopt;
}

bool ReadRemoteUpdateData(QByteArray data, const UpdateFileName& name, const QByteArray& key,
                          const QByteArray& password, const QDate& today, RemoteUpdateContent& content,
                          QString& detail)
{
    content = RemoteUpdateContent{};
    const std::optional<bool> f50 = RemoteFileFormat(data.size());
    if (!f50) {
        detail = QStringLiteral("リモート更新ファイルのサイズが正しくありません。");
        return false;
    }
    content.format50 = *f50;
    if (!RemoteDecipherLayer(data, CardSystem().RemoteKeyName) || !RemoteDecipherLayer(data, key) ||
        Field(data, 14, 5) != QByteArray(*f50 ? "5" : "4") ||
        !RemoteValidity(Field(data, 0, 9), Field(data, 9, 5), content.start, content.end)) {
        detail = QStringLiteral("リモート更新ファイルを復号できません。");
        return false;
    }
    const QString ymd = QStringLiteral("yyyyMMdd");
    if (content.start.toString(ymd) != name.start || content.end.toString(ymd) != name.end) {
        detail = QStringLiteral("リモート更新ファイルの利用期間がファイル名と一致しません。");
        return false;
    }
    if (today < content.start || today > content.end) {
        detail = QStringLiteral("リモート更新ファイルの利用期間外です。");
        return false;
    }
    const int length = RemoteBlockSize(*f50);
    content.main = data.mid(kRemoteOuterHead, length);
    content.second = data.mid(kRemoteOuterHead + length, length);
    if (!RemoteDecipherLayer(content.main, password) || !RemoteDecipherLayer(content.second, password) ||
        Text(content.main, 0, kNameField) != name.user ||
        Text(content.main, kSerialOffset, kSerialField) != name.serial) {
        detail = QStringLiteral("実行パスワードが正しくないか、リモート更新ファイルの内容が一致しません。");
        return false;
    }
    return true;
}

void LoadAreaState(const QByteArray& main, const QByteArray& second, bool f50)
{
    ClearCarvoState();
    gUserRow = TKavUserRow{};
    std::memset(gDBVersion.version_data.logonFormat, 0, sizeof gDBVersion.version_data.logonFormat);
    std::memcpy(gDBVersion.version_data.logonFormat, f50 ? "50" : "40", 2);
    for (int i = 0; i < kAreaCount; ++i) {
        const int offset = RemoteCommandOffset(i, f50);
        const int slot = offset + 2;
        const uint32_t command = U16(main, offset);
        AreaCommands[i] = command;
        TKavAreaSlot& area = gUserRow.areas[i];
        switch (command) {
            case kAreaCmdIssue:
            case kAreaCmdUpdate:
                std::memcpy(AreaRecordData(i, f50), main.constData() + slot, std::size_t(AreaRecordSize(i, f50)));
                area.status = command == kAreaCmdIssue ? kSlotIssue : kSlotUpdate;
                break;
            case kAreaCmdDelete:
                std::memcpy(&gDeleteRecs[i], main.constData() + slot, sizeof(TKavDeleteRec));
                area.status = kSlotDelete;
                break;
            case kAreaCmdPassChange:
                gPassChange.changeIssuer = I32(main, slot);
                gPassChange.changeOwner = I32(main, slot + 4);
                gPassChange.enable[i] = I32(main, slot + 8);
                std::memcpy(&gPassChange.head, main.constData() + slot + 12, sizeof(TKavAreaPassHead));
                break;
            default:
                AreaCommands[i] = kAreaCmdNone;
                break;
        }
    }
    const int logon = RemoteCommandOffset(AreaLogon, f50);
    gLogonForcedChange = U16(second, logon) == kAreaCmdUpdate;
    if (gLogonForcedChange) {
        std::memcpy(AreaRecordData(AreaLogon, f50), second.constData() + logon + 2,
                    std::size_t(AreaRecordSize(AreaLogon, f50)));
    }
}

FingerprintChange LoadTrailer(const QByteArray& main, bool f50)
{
    const int trailer = RemoteCommandOffset(kAreaCount, f50);
    gDBVersion.major = U16(main, trailer + 2);
    gDBVersion.minor = U16(main, trailer + 4);
    gDBVersion.release = U16(main, trailer + 6);
    std::memcpy(gStartupKeyId, main.constData() + trailer + 8, sizeof gStartupKeyId);
    FingerprintChange change;
    change.use = U16(main, trailer + 17);
    change.issuer = Field(main, trailer + 273, kSerialField);
    change.changed = !change.issuer.isEmpty();
    return change;
}

}  // namespace kav
