#include "card/remote_file/kav_remote_file.h"

#include <QDir>
#include <QSaveFile>

#include "card/qdv/qdv_call.h"
#include "core/state/card_system_config.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"

#include <QFileInfo>
#include <cstring>
#include "core/binding/kav_lib.h"
#include "core/result/kav_message.h"

namespace kav {
namespace {

constexpr char kFolderName[] = "Remote Files";
constexpr char kNoFolder[] = "リモート更新ファイルの保存用フォルダを作成できません。";
constexpr char kNoDateFolder[] = "リモート更新ファイルのアップロード用日付フォルダを作成できません。";
constexpr char kWriteFailed[] = "リモート更新ファイルの書き込みに失敗しました。";

// A key text in a buffer long enough for whatever part of it the QDV reads.
QByteArray KeyBuffer(const QByteArray& key)
{
    QByteArray buffer(32, '\0');
    std::memcpy(buffer.data(), key.constData(), std::size_t(std::min<qsizetype>(key.size(), 31)));
    return buffer;
}

bool MakeFolder(const QString& folder)
{
    return QDir().mkpath(folder) && QFileInfo(folder).isDir();
}

QString Decode(const QByteArray& text)
{
    return AnsiBufToStr(kCodePageAnsi, std::span<const char>(text.constData(), std::size_t(text.size())));
}

// One layer through the QDV's any-key cipher pair; the QDV's status text on failure.
bool AnyKeyLayer(QByteArray& data, const QByteArray& key, bool encipher, char (&status)[KAV_STATUS_SIZE])
{
    const auto proc = encipher ? proc::KavQdvNewCipherDataAnyKey : proc::KavQdvNewDecipherDataAnyKey;
    QByteArray keyBuffer = KeyBuffer(key);
    QByteArray out(data.size(), '\0');
    char qdvNo[KAV_QDV_NO_SIZE] = {};
    const uint16_t rc = proc(int32_t(data.size()), reinterpret_cast<const uint8_t*>(keyBuffer.constData()), 1, qdvNo,
                             reinterpret_cast<const uint8_t*>(data.constData()),
                             reinterpret_cast<uint8_t*>(out.data()), status);
    qdv::Wipe(keyBuffer);
    if (rc != 0) {
        return false;
    }
    qdv::Wipe(data);
    data = out;
    return true;
}

}  // namespace

bool RemoteCipherLayer(QByteArray& data, const QByteArray& key, uint32_t location, QString& message)
{
    if (!proc::KavQdvNewCipherDataAnyKey) {
        GetErrorMessage(kKindSystem, qdv::kNoProcedure, location, message);
        return false;
    }
    char status[KAV_STATUS_SIZE] = {};
    if (!AnyKeyLayer(data, key, true, status)) {
        // Only the last two digits of the status identify a QDV status.
        GetQdvErrorText(QString::fromLatin1(status + 2, 2), Hex4(location), message);
        return false;
    }
    return true;
}

bool RemoteDecipherLayer(QByteArray& data, const QByteArray& key)
{
    char status[KAV_STATUS_SIZE] = {};
    return proc::KavQdvNewDecipherDataAnyKey && data.size() > 0 && AnyKeyLayer(data, key, false, status);
}

bool WriteRemoteUpdateFile(const RemoteUser& user, bool withSecondBlock, const RemoteParams& params,
                           const RemoteTarget& target, QString& path, QString& message)
{
    QDate start;
    QDate end;
    const QString fileName =
        RemoteValidity(params.startDate, params.days, start, end)
            ? RemoteFileName(Decode(user.kavUserName), Decode(user.serial), target.today, start, end)
            : QString();
    if (fileName.isEmpty()) {
        // Checked before any folder is made: these values become folder and file names.
        message = QString::fromUtf8(kWriteFailed);
        return false;
    }
    QString folder = QDir(target.dataFolder).filePath(QString::fromLatin1(kFolderName));
    if (!MakeFolder(folder)) {
        message = QString::fromUtf8(kNoFolder);
        return false;
    }
    if (target.copyDated) {
        folder = QDir(folder).filePath(QString::fromLatin1(params.startDate));
        if (!MakeFolder(folder)) {
            message = QString::fromUtf8(kNoDateFolder);
            return false;
        }
    }
    path = QDir(folder).filePath(fileName);

    QByteArray main = BuildRemoteMainBlock(user);
    QByteArray second = withSecondBlock ? BuildRemoteSecondBlock(user) : QByteArray(main.size(), '\0');
    if (!RemoteCipherLayer(main, params.password, kRemoteLocMainBlock, message) ||
        !RemoteCipherLayer(second, params.password, kRemoteLocSecondBlock, message)) {
        return false;
    }
    QByteArray file = BuildRemoteOuterHead(params.startDate, params.days, user.format50) + main + second;
    qdv::Wipe(main);
    qdv::Wipe(second);
    if (!RemoteCipherLayer(file, params.key, kRemoteLocOuterKey, message) ||
        !RemoteCipherLayer(file, CardSystem().RemoteKeyName, kRemoteLocOuterName, message)) {
        return false;
    }

    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.commit()) {
        message = QString::fromUtf8(kWriteFailed);
        return false;
    }
    return true;
}

}  // namespace kav
