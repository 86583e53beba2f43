#include "card/driver/kav_area_files.h"

#include <QFile>

#include "card/areas/kav_area_commands.h"
#include "card/records/kav_carvo_state.h"
#include "card/records/kav_record_builders.h"
#include "core/text/code_page.h"
#include "core/state/kav_global.h"
#include "core/text/kav_text.h"
#include "platform/regular_file.h"

namespace kav {
namespace {

constexpr char kAccountFileMark[] = "KAV Application Logon";

// Reads at most `limit` bytes from the start of the file; false when it is
// no regular file (a FIFO or a device would hold the card run) or cannot be
// opened or read.
bool ReadHead(const QString& path, qint64 limit, QByteArray& data)
{
    QFile file;
    if (platform::OpenRegularFile(path, file) != platform::RegularFile::Opened) {
        return false;
    }
    data = file.read(limit);
    return file.error() == QFileDevice::NoError;
}

}  // namespace

const TKavAreaPassHead& HeadForArea(int area)
{
    return gAreaTaskCodes[std::size_t(area)] == kTaskIssue ? gIssueHead : gUpdateHead;
}

bool LoadUserAreaFile(const QString& path, TKavUserAreaRec& record, QString& message)
{
    const TKavAreaPassHead& head = HeadForArea(AreaUArea);
    record.head = head;
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) {
        return true;
    }
    QByteArray data;
    if (!ReadHead(trimmed, kAccountFileMaxBytes, data)) {
        message = QStringLiteral("ユーザーエリア ファイルの読み込みに失敗しました。");
        return false;
    }
    const qsizetype nul = data.indexOf('\0');
    if (data.left(nul < 0 ? data.size() : nul) != kAccountFileMark) {
        message = QStringLiteral("ユーザーエリア ファイル情報が正しくありません。");
        return false;
    }
    record = BuildUserAreaRec(head, data);
    return true;
}

bool LoadExtAreaFile(const QString& path, TKavExtAreaRec& record, int area, QString& message)
{
    const QString label = QStringLiteral("拡張エリア%1 ").arg(area - 5);
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty()) {
        message = label + QStringLiteral("ファイルパスを入力してください。");
        return false;
    }
    QByteArray data;
    if (!ReadHead(trimmed, kExtFileSize, data)) {
        message = label + QStringLiteral("ファイルの読み込みに失敗しました。");
        return false;
    }
    if (data.size() < kExtFileSize) {
        message = label + QStringLiteral("ファイルのデータが足りません。");
        return false;
    }
    const QString areaName = AnsiBufToStr(kCodePageAnsi, std::span<const char>(data.constData(), kAreaNameField - 1));
    if (areaName.trimmed().isEmpty()) {
        message = label + QStringLiteral("ファイルにエリア名称が設定されていません。");
        return false;
    }
    record = BuildExtAreaRec(HeadForArea(area), data);
    return true;
}

}  // namespace kav
