/*
 * Compares the card in the reader with the user database and loads the card's area names into the
 * global rows. CheckKeyMatchesUser reads the serial through the card session and falls back on
 * CheckSerialUnused when the selected user has no card yet. ReadAllAreaNames opens the session
 * itself, so it can run without a serial check before it.
 */
#include "card/areas/kav_card_checks.h"

#include "card/areas/kav_area_common.h"
#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/areas/kav_key_ext.h"
#include "card/areas/kav_key_std.h"
#include "core/state/kav_global_rows.h"
#include "core/result/kav_message.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_lookup.h"

#include <cstring>

namespace kav {

int CheckSerialUnused(const QByteArray& serial, QString& message)
{
    // The row is both search key and result: it goes in with the serial alone, and the name and
    // area flags are read from it afterwards. Finding no data is the good case here.
    TKavUserRow row{};
    SetField(row.serialno, serial);
    QString dbMessage;
    const int found = CountUsers(row, dbMessage);
    if (found == kDbNoData) {
        message.clear();
        return 0;
    }
    if (found != kDbOk) {
        GetDBResultText(found, QString(), dbMessage, message);
        return found;
    }
    const QString name = AnsiBufToStr(kCodePageAnsi, row.kav_username);
    message = QStringLiteral("Kavユーザー名「%1」で既に当該認証キー(シリアル番号)の情報が存在します。").arg(name);
    if (GetAreaSetState(row) != 0) {
        message += QStringLiteral("\r\n\r\n") + name + QStringLiteral(" の発行済みエリアは以下の通りです。\r\n");
        for (int area = 0; area < kAreaCount; ++area) {
            if (row.areas[area].auto_ != 0) {
                message += QStringLiteral("\r\n") + CardAreaLabel(area);
            }
        }
    } else {
        message += QStringLiteral(
            "\r\nメニュー [ ユーザー管理 ] の [ 削除 ] でユーザーの削除を行ってから再度実行してください。");
    }
    return kDbAlreadyRegistered;
}

int CheckKeyMatchesUser(char (&selectedSerial)[17], QString& message)
{
    char serial[17] = {};
    if (!ReadKeySerial(serial, message)) {
        return 9;
    }
    if (selectedSerial[0] == '\0') {
        const int result = CheckSerialUnused(QByteArray(serial, 16), message);
        // The caller's buffer also receives the serial when another user holds it; after a
        // database error it stays empty.
        if (result == 0 || result == kDbAlreadyRegistered) {
            std::memcpy(selectedSerial, serial, sizeof serial);
        }
        return result;
    }
    if (std::memcmp(selectedSerial, serial, 16) != 0) {
        message = QStringLiteral("選択したKavユーザーと認証キーの情報が異なります。");
        return 9;
    }
    return 0;
}

bool ReadAllAreaNames(QString& message)
{
    if (!OpenKey(message)) {
        return false;
    }
    // The names lie in one block: five standard slots, then three extension slots from index 5 on.
    auto& stdNames = *reinterpret_cast<char(*)[5][kAreaNameField]>(gCardAreaNames);
    auto& extNames = *reinterpret_cast<char(*)[3][kAreaNameField]>(gCardAreaNames + 5);
    // Both reads come before the rows are touched, so a failed read leaves the rows as they were.
    if (StdAreaGetNames(stdNames) != 0 || ExtAreaGetNames(extNames) != 0) {
        message = QStringLiteral("エリア名称取得に失敗しました。");
        return false;
    }
    // A name of 16 blanks is a free area: its field stays empty.
    const auto copyName = [](char(&target)[kAreaNameField], const char* name) {
        if (std::memcmp(name, kFreeAreaName, 16) != 0) {
            SetField(target, QByteArrayView(name, qstrnlen(name, kAreaNameField)));
        }
    };
    for (int n = 0; n < 4; ++n) {
        // Resetting the row first keeps the name of a previous card from surviving on a free area.
        gStdAreaNameRows[n] = TKavAreaNameRow{};
        copyName(gStdAreaNameRows[n].areaname, stdNames[n]);
    }
    for (int n = 0; n < 3; ++n) {
        gExtRows[n] = TKavExtRow{};
        copyName(gExtRows[n].areaname, extNames[n]);
    }
    return true;
}

}  // namespace kav
