#include "card/driver/kav_key_read.h"

#include "card/areas/kav_area_commands.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_card_progress.h"
#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/driver/kav_carvo.h"
#include "card/driver/kav_key_to_records.h"
#include "card/areas/kav_mvqa.h"
#include "card/records/kav_record_builders.h"
#include "core/current_user/kav_current_user.h"
#include "core/result/kav_message.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"

#include <cstring>

namespace kav {
namespace {

const QString kAreaPrefixes[kAreaCount] = {
    QStringLiteral("標準エリア1："),   QStringLiteral("標準エリア2："), QStringLiteral("標準エリア3："),
    QStringLiteral("標準エリア4："),   QStringLiteral("ログオンエリア："), QStringLiteral("ユーザーエリア："),
    QStringLiteral("拡張エリア1："), QStringLiteral("拡張エリア2："), QStringLiteral("拡張エリア3："),
};

}  // namespace

bool CheckKeyReadInput(const KeyReadInput& input, PasswordBuffers& buffers, int& focus, QString& message)
{
    focus = 0;
    if (std::none_of(input.ticked.begin(), input.ticked.end(), [](bool t) { return t; })) {
        message = QStringLiteral("読み込むエリアを選択してください。");
        return false;
    }
    if (input.issuer.isEmpty()) {
        focus = 1;
        message = QStringLiteral("発行者パスワードを入力してください。");
        return false;
    }
    if (!CheckOwnerPassword(input.owner1, message)) {
        focus = 2;
        return false;
    }
    if (!CheckOwnerConfirmPassword(input.owner1, input.owner2, message)) {
        focus = 3;
        return false;
    }
    buffers.Clear();
    if (!StrToAnsiBuf(kCodePageAnsi, buffers.currentIssuer, input.issuer)) {
        focus = 1;
        message = UnicodeCharMessage(QStringLiteral("発行者パスワード"));
        return false;
    }
    if (!StrToAnsiBuf(kCodePageAnsi, buffers.owner, input.owner1)) {
        focus = 2;
        message = UnicodeCharMessage(QStringLiteral("所有者パスワード"));
        return false;
    }
    return true;
}

bool ChooseReadAreas(const AreaTicks& ticked, const PasswordBuffers& buffers, QString& message)
{
    if (!SetUserRowForOp(AnsiBufToStr(kCodePageAnsi, gUserRow.kav_username),
                         AnsiBufToStr(kCodePageAnsi, gUserRow.serialno), message)) {
        return false;
    }
    gAreaTaskCodes.fill(0);
    for (int area = 0; area < kAreaCount; ++area) {
        if (!ticked[std::size_t(area)]) {
            continue;
        }
        gAreaTaskCodes[std::size_t(area)] = kTaskRead;
        TKavAreaSlot& slot = gUserRow.areas[area];
        GetAreaUpdateStatus(kTaskRead, slot.update, slot.status, slot.auto_);
        if (slot.update == 1) {
            SetAreaPinsForOp(area, cmd::kKeyRead);
        }
    }
    QString hex;
    if (QdvCipherHex(AnsiBufToStr(kCodePageAnsi, buffers.currentIssuer), hex)) {
        SetAnsiField(gUserRow.user_data.issuerPwCheck, hex);
    }
    if (!AnyAreaUpdated()) {
        message = QStringLiteral("実行対象エリアを選択してください。");
        return false;
    }
    return true;
}

ReadAreaItems MakeReadAreaItems()
{
    ReadAreaItems items;
    for (int n = 0; n < kStdAreaCount; ++n) {
        items.texts[std::size_t(n)] = AnsiBufToStr(kCodePageAnsi, gStdAreaNameRows[n].areaname).trimmed();
    }
    items.texts[kAreaLogon] = QStringLiteral("ログオンエリア");
    items.texts[kAreaUArea] = QStringLiteral("ユーザーエリア");
    for (int n = 0; n < kExtAreaCount; ++n) {
        items.texts[std::size_t(kAreaExt1 + n)] = AnsiBufToStr(kCodePageAnsi, gExtRows[n].areaname).trimmed();
    }
    for (int area = 0; area < kAreaCount; ++area) {
        const bool hasText = !items.texts[std::size_t(area)].isEmpty();
        items.enabled[std::size_t(area)] = hasText;
        bool tick = hasText;
        if (area == kAreaLogon || area == kAreaUArea) {
            tick = gCardKind != 999 && AreaBit(gDfInf1.issuedBits, area);
        }
        items.ticked[std::size_t(area)] = tick;
    }
    return items;
}

bool RunKeyRead(const PasswordBuffers& buffers, QString& message)
{
    char serial[17] = {};
    if (!ReadKeySerial(serial, message)) {
        return false;
    }
    if (std::memcmp(serial, gUserRow.serialno, 16) != 0) {
        message = QStringLiteral("選択したKavユーザーと認証キーの情報が異なります。");
        return false;
    }
    TKavResult result;
    if (!PrepareAreaRecords(buffers.currentIssuer, buffers.newIssuer, buffers.owner, result, message)) {
        GetErrorMessage(result, message);
        return false;
    }
    for (int area = 0; area < kAreaCount; ++area) {
        PumpMessages();
        if (ExecAreaCommand(area, kAreaPrefixes[area]) != 0) {
            message.clear();
            return false;
        }
    }
    if (!KeyToRecords(message)) {
        return false;
    }
    // A card of another format is given a normal card's record.
    return gCardKind != 999 || MvqWriteFormatInfo(message) == 0;
}

}  // namespace kav
