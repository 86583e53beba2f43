#include "card/remote_file/kav_remote_params.h"

#include "card/areas/kav_card_checks.h"
#include "card/qdv/kav_remote_id.h"
#include "core/state/kav_global.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/text/norlo_utils.h"

#include <cstring>

namespace kav {

QDate RemoteStartDateShown(int32_t stored, const QDate& today)
{
    const QDate date(stored / 10000, stored / 100 % 100, stored % 100);
    return date.isValid() && date >= today ? date : today;
}

QString RemoteDaysShown(int32_t stored)
{
    return stored >= 1 && stored <= 9999 ? QString::number(stored) : QStringLiteral("7");
}

RemoteCheck RemoteInputCheck(RemoteParamsInput& in, AcceptedRemoteParams& params)
{
    const auto fail = [](const QString& message, const QString& focus = QString()) {
        return RemoteCheck{false, message, focus};
    };
    const QString wide = QStringLiteral("全角文字は使用できません。");
    in.key = in.key.trimmed();
    if (in.key.isEmpty()) {
        return fail(QStringLiteral("リモート更新キーを入力してください。"));
    }
    if (CharLength(in.key) < 16) {
        return fail(QStringLiteral("リモート更新キーは16文字入力してください。"));
    }
    if (!HasNoFullWidthChar(in.key, int(in.key.size()))) {
        return fail(wide);
    }
    if (!in.password.isEmpty() && !HasNoFullWidthChar(in.password, int(in.password.size()))) {
        return fail(wide, QStringLiteral("Ed_Pass"));
    }
    if (in.start < in.today) {
        return fail(QStringLiteral("有効な日付を入力してください。"), QStringLiteral("DTPicker_Start"));
    }
    bool number = false;
    const int days = in.days.toInt(&number);
    if (!number || days < 1) {
        return fail(QStringLiteral("有効な日数を入力してください。"), QStringLiteral("Ed_LimitDays"));
    }
    if (!StrToAnsiBuf(kCodePageAnsi, params.key, in.key)) {
        return fail(UnicodeCharMessage(QStringLiteral("リモート更新キー")));
    }
    if (!StrToAnsiBuf(kCodePageAnsi, params.password, in.password)) {
        return fail(UnicodeCharMessage(QStringLiteral("実行パスワード")));
    }
    if (!StrToAnsiBuf(kCodePageAnsi, params.days, in.days)) {
        return fail(UnicodeCharMessage(QStringLiteral("有効日数")));
    }
    if (!DateToYmdBuf(params.startDate, in.start)) {
        return fail(QStringLiteral("有効な日付を入力してください。"), QStringLiteral("DTPicker_Start"));
    }
    return {};
}

void SetRemoteGlobals(const AcceptedRemoteParams& params)
{
    std::memcpy(gRemoteKey, params.key, sizeof gRemoteKey);
    std::memcpy(gRemotePassword, params.password, sizeof gRemotePassword);
    std::memcpy(gRemoteStartDate, params.startDate, sizeof gRemoteStartDate);
    std::memcpy(gRemoteDays, params.days, sizeof gRemoteDays);
}

bool RemoteIdFromKey(const QString& key, char (&remoteId)[17], QString& message)
{
    QString id;
    // DecipherRemoteId refuses anything but 16 hexadecimal digits.
    if (!DecipherRemoteId(key, id, message)) {
        std::memset(remoteId, 0, sizeof remoteId);
        return false;
    }
    const QByteArray serial = id.toLatin1();
    if (CheckSerialUnused(serial, message) != 0) {
        std::memset(remoteId, 0, sizeof remoteId);
        return false;
    }
    std::memset(remoteId, 0, sizeof remoteId);
    std::memcpy(remoteId, serial.constData(), std::min<size_t>(16, size_t(serial.size())));
    return true;
}

}  // namespace kav
