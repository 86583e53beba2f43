#include "remote/user_pc/remote_apply.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTime>
#include <cstring>

#include "card/areas/kav_area_common.h"
#include "card/driver/kav_area_prepare.h"
#include "card/driver/kav_area_routines.h"
#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/driver/kav_carvo.h"
#include "card/records/kav_carvo_state.h"
#include "card/areas/kav_mvqa.h"
#include "card/remote_file/kav_remote_blocks.h"
#include "card/remote_file/kav_remote_file.h"
#include "card/qdv/kav_remote_id.h"
#include "card/areas/kav_area_commands.h"
#include "core/binding/kav_lib.h"
#include "core/state/card_system_config.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "remote/remote_status_file.h"

namespace kav {
namespace {

constexpr int kNameField = 21;
constexpr int kSerialOffset = 21;
constexpr int kSerialField = 17;

struct UpdateFileName {
    QString user, serial, start, end;
};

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

// Puts the commands and slots of the main block (and the logon record of the
// second block) where the area routines take them.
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

// Runs the areas in order; the first failing one stops the run.
bool RunAreas(QString& detail, uint32_t& applied)
{
    SetAreaErrorLogWriter([](const QString&, const TKavResult&) {});
    bool ok = true;
    for (int i = 0; i < kAreaCount && ok; ++i) {
        if (const uint32_t rc = RunAreaRoutine(i, AreaProgressPrefix(i)); rc != 0) {
            QString message;
            GetErrorMessage(gResult, message);
            detail = AreaProgressPrefix(i) + message;
            ok = false;
        } else if (AreaWentThrough(i)) {
            ++applied;
        }
    }
    SetAreaErrorLogWriter(nullptr);
    gLogonForcedChange = false;
    return ok;
}

// The trailer of the main block: the database version and start-up key that a
// first fingerprint-card write stamps, the user's fingerprint-use word, and
// the issuer password that comes only when that word changed.
struct FingerprintChange {
    bool changed = false;
    uint16_t use = 0;
    QByteArray issuer;
};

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

// The fingerprint use switched as the administrator's program does after a
// local card run: a sensor card gets its fingerprint-card record (created on
// the first write) under the issuer password; a normal card can only be
// switched off.
bool ApplyFingerprintChange(const FingerprintChange& change, QString& detail)
{
    QString message;
    if (ReadMvqDfInf1(message) != 0) {
        detail = QStringLiteral("認証キーを読み取れません。") + message;
        return false;
    }
    gUserRow.user_data.fingerprint = int16_t(change.use);
    int rc = 0;
    if (gCardKind != 2) {
        if (change.use == 1) {
            detail = QStringLiteral("指紋認証機能に未対応の認証キーです。");
            return false;
        }
        rc = MvqWriteFormatInfo(message);
    } else if (gDfInf1.written != 1) {
        rc = MvqFirstWrite(change.issuer, message);
    } else {
        rc = MvqWritePasswordAndDfInf1(change.issuer, change.issuer, message);
    }
    if (rc != 0) {
        detail = QStringLiteral("指紋認証の設定 : ") + message;
        return false;
    }
    return true;
}

bool ApplyFile(const RemoteApplyOptions& options, const UpdateFileName& name, QString& detail, uint32_t& applied)
{
    QFile file(options.filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        detail = QStringLiteral("リモート更新ファイルを開けません。");
        return false;
    }
    QByteArray data = file.readAll();
    const bool f50 = data.size() == RemoteFileSize(true);
    if (data.size() != RemoteFileSize(false) && !f50) {
        detail = QStringLiteral("リモート更新ファイルのサイズが正しくありません。");
        return false;
    }
    QString message;
    char serial[17] = {};
    if (!ReadKeySerial(serial, message)) {
        detail = QStringLiteral("認証キーを読み取れません。") + message;
        return false;
    }
    if (QString::fromLatin1(serial) != name.serial) {
        detail = QStringLiteral("認証キーのシリアル番号が一致しません。");
        return false;
    }
    QByteArray key = options.remoteKey;
    if (key.isEmpty()) {
        QString keyText;
        if (!CipherRemoteId(QString::fromLatin1(serial), keyText, message)) {
            detail = QStringLiteral("リモート更新キーを作成できません。") + message;
            return false;
        }
        key = keyText.toLatin1();
    }
    if (!RemoteDecipherLayer(data, CardSystem().RemoteKeyName) || !RemoteDecipherLayer(data, key)) {
        detail = QStringLiteral("リモート更新ファイルを復号できません。");
        return false;
    }
    QDate start;
    QDate end;
    if (Field(data, 14, 5) != QByteArray(f50 ? "5" : "4") ||
        !RemoteValidity(Field(data, 0, 9), Field(data, 9, 5), start, end)) {
        detail = QStringLiteral("リモート更新ファイルを復号できません。");
        return false;
    }
    const QString ymd = QStringLiteral("yyyyMMdd");
    if (start.toString(ymd) != name.start || end.toString(ymd) != name.end) {
        detail = QStringLiteral("リモート更新ファイルの利用期間がファイル名と一致しません。");
        return false;
    }
    if (options.today < start || options.today > end) {
        detail = QStringLiteral("リモート更新ファイルの利用期間外です。");
        return false;
    }
    const int length = RemoteBlockSize(f50);
    QByteArray main = data.mid(kRemoteOuterHead, length);
    QByteArray second = data.mid(kRemoteOuterHead + length, length);
    if (!RemoteDecipherLayer(main, options.password) || !RemoteDecipherLayer(second, options.password) ||
        Text(main, 0, kNameField) != name.user || Text(main, kSerialOffset, kSerialField) != name.serial) {
        detail = QStringLiteral("実行パスワードが正しくないか、リモート更新ファイルの内容が一致しません。");
        return false;
    }
    LoadAreaState(main, second, f50);
    const FingerprintChange fingerprint = LoadTrailer(main, f50);
    if (!RunAreas(detail, applied)) {
        return false;
    }
    return !fingerprint.changed || ApplyFingerprintChange(fingerprint, detail);
}

}  // namespace

int ApplyRemoteUpdateFile(const RemoteApplyOptions& options, RemoteApplyResult& result)
{
    result = RemoteApplyResult{};
    const QFileInfo info(options.filePath);
    UpdateFileName name;
    if (!ParseUpdateFileName(info.fileName(), name)) {
        result.detail = QStringLiteral("not the name of a remote update file: ") + info.fileName();
        return 2;
    }
    uint32_t applied = 0;
    if (options.forceFailure) {
        result.detail = options.failureText;
    } else {
        result.applied = ApplyFile(options, name, result.detail, applied);
        (void)CloseKey();
    }

    StatusRecord record;
    record.flag = result.applied ? 0 : 1;
    record.detail = result.applied ? QString() : result.detail;
    record.head = (options.today.toString(QStringLiteral("yyyyMMdd")) +
                   QTime::currentTime().toString(QStringLiteral("HHmmss")))
                      .toLatin1();
    record.extra = applied;
    QByteArray content;
    QString error;
    const QString folder = options.statusFolder.isEmpty() ? info.absolutePath() : options.statusFolder;
    const QString path = QDir(folder).filePath(info.completeBaseName() + QStringLiteral(".log"));
    if (!EncipherStatusFile(name.user, record, content, error)) {
        result.detail = error;
        return 3;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
        result.detail = QStringLiteral("cannot write the status file ") + path;
        return 3;
    }
    result.statusPath = path;
    return result.applied ? 0 : 1;
}

}  // namespace kav
