#include "remote/user_pc/remote_apply.h"
#include "remote/user_pc/remote_update_read.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
#include "platform/whole_file.h"

namespace kav {
namespace {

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
    const QByteArray data = file.readAll();
    if (!RemoteFileFormat(data.size())) {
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
    RemoteUpdateContent content;
    if (!ReadRemoteUpdateData(data, name, key, options.password, options.today, content, detail)) {
        return false;
    }
    LoadAreaState(content.main, content.second, content.format50);
    const FingerprintChange fingerprint = LoadTrailer(content.main, content.format50);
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
    if (!platform::WriteWholeFile(path, content)) {
        result.detail = QStringLiteral("cannot write the status file ") + path;
        return 3;
    }
    result.statusPath = path;
    return result.applied ? 0 : 1;
}

}  // namespace kav
