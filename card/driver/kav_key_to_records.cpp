#include "card/driver/kav_key_to_records.h"

#include "card/areas/kav_area_commands.h"
#include "card/driver/kav_area_prepare.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_card_state.h"
#include "card/records/kav_carvo_state.h"
#include "card/records/kav_record_builders.h"
#include "core/db/kav_db_area_names.h"
#include "core/result/kav_message.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_row_fill.h"

#include <algorithm>
#include <cstring>

namespace kav {
namespace {

constexpr char kNoChange[] = "29991231";
constexpr char kAtNextLogon[] = "20000101";

QString Text(const QByteArray& bytes)
{
    return DecodeCodePage(bytes, kCodePageAnsi).value_or(QString::fromLatin1(bytes));
}

template <std::size_t N>
QString FieldString(const char (&field)[N])
{
    return Text(FieldText(field));
}

bool Selected(int area)
{
    return gUserRow.areas[area].update == 1 && AreaCommands[area] == kAreaCmdRead;
}

// Fills the logon row from a read record of either format.
template <typename Rec>
bool StoreLogon(const Rec& rec, QString& message)
{
    QString expiry = FieldString(rec.expiry);
    if (!SetLogonAreaRow(kTaskRead, true, FieldString(rec.userName), FieldString(rec.tail.alias),
                         FieldString(rec.winPassword), QString(), QString(), FieldString(rec.domain),
                         FieldString(rec.groupText), expiry, QString(), FunctionValue(rec.tail), message)) {
        return false;
    }
    TKavLogonData& data = gLogonRow.logon_data;
    const QByteArray date = FieldText(rec.tail.pwChange.changeDate);
    SetField(data.ownerPwChangeDate, date);
    if (date == kAtNextLogon) {
        data.ownerPwForce = 2;
    } else if (date != kNoChange) {
        data.ownerPwForce = 1;
    }
    if (CommandCode == cmd::kKeyRead) {
        data.windowsPasswordAuto = 1;
    }
    return true;
}

bool KeyToRecordsFormat(bool format50, QString& message)
{
    bool stored = false;
    const bool otherFormat = gDfInf1.cardKind == 'F';
    for (int area = 0; area < kAreaCount; ++area) {
        if (!Selected(area)) {
            continue;
        }
        bool ok = false;
        if (area < kStdAreaCount) {
            const TKavStdAreaRec& rec = gAreaRecords.std[area];
            int32_t nameId = 0;
            QString flags;
            uint8_t personal = 0;
            if (!ResolveAreaName(FieldText(rec.areaName), FieldText(rec.key.keyName), rec.key.keyFlags, nameId, flags,
                                 rec.personalKeyB, personal, message)) {
                return false;
            }
            ok = SetStdAreaRow(kTaskRead, true, area + 1, nameId, FieldString(rec.areaName),
                               FieldString(rec.key.keyName), FieldString(rec.operatorId), FieldString(rec.expiry),
                               flags, personal != 0, message);
        } else if (area == AreaLogon) {
            if (format50) {
                if (FieldText(gAreaRecords.logon50.version) != "50") {
                    message = QStringLiteral(
                        "ログオンエリアのWindowsパスワードが古いバージョンで発行されているため読み込めません。");
                    return false;
                }
                ok = StoreLogon(gAreaRecords.logon50, message);
            } else {
                ok = StoreLogon(gAreaRecords.logon40, message);
            }
        } else if (area == AreaUArea) {
            ok = SetUserAreaRow(kTaskRead, true, QString(), message);
        } else {
            QString name = FieldString(gAreaRecords.ext[area - AreaExt1].areaName);
            ok = SetExtAreaRow(kTaskRead, true, area - AreaExt1 + 1, QString(), name, message);
        }
        if (ok) {
            stored = true;
            if (otherFormat) {
                gDfInf1.issuedBits = WithAreaBit(gDfInf1.issuedBits, area, true);
            }
        }
    }
    if (!stored && !message.isEmpty()) {
        message = QStringLiteral("認証キー情報を情報を読み込めませんでした。");
        return false;
    }
    gUserRow.user_data.fingerprint = int16_t(gDfInf1.cardKind == 'B' && gDfInf1.fingerprint == 0 ? 1 : 0);
    gUserRowSaved = gUserRow;
    return stored;
}

}  // namespace

bool KeyToRecords40(QString& message)
{
    return KeyToRecordsFormat(false, message);
}

bool KeyToRecords50(QString& message)
{
    return KeyToRecordsFormat(true, message);
}

bool KeyToRecords(QString& message)
{
    return LogonFormat50() ? KeyToRecords50(message) : KeyToRecords40(message);
}

bool ResolveAreaName(const QByteArray& areaName, const QByteArray& subcode, const int32_t (&keyFlags)[9],
                     int32_t& areaNameId, QString& keyFlagText, const uint8_t (&personalKeyB)[8],
                     uint8_t& personalFlag, QString& message)
{
    areaNameId = 0;
    const QString name = Text(areaName);
    QString registered;
    int index = 0;
    FindAreaName(name, areaNameId, registered, index);
    if (index == 0) {
        if (gAreaNameList.Count() >= kMaxAreaNames) {
            message = QStringLiteral("エリア名称をこれ以上追加できません。");
            return false;
        }
        TKavAreaNameRow row;
        SetField(row.areaname, areaName);
        SetField(row.subcode, subcode);
        QString dbMessage;
        const int rc = UpdateAreaNameTable(row, 1, dbMessage);
        if (rc != 0) {
            message.clear();
            GetDBResultText(rc, QString(), dbMessage, message);
            return false;
        }
        if (!LoadAreaNameList(message)) {
            return false;
        }
        FindAreaName(name, areaNameId, registered, index);
    }
    if (index == 0 || EncodeCodePage(registered, kCodePageAnsi).value_or(QByteArray()) != subcode) {
        message = QStringLiteral("該当するエリア名称とサブコードの組み合わせが登録されていません。") +
                  QStringLiteral("\r\n\r\nエリア名称 : ") + name + QStringLiteral("\r\nサブコード : ") +
                  Text(subcode);
        return false;
    }
    keyFlagText.clear();
    for (const int32_t flag : keyFlags) {
        keyFlagText += flag != 0 ? QLatin1Char('1') : QLatin1Char('0');
    }
    personalFlag = std::any_of(std::begin(personalKeyB), std::end(personalKeyB), [](uint8_t b) { return b != 0; })
                       ? 1
                       : 0;
    return true;
}

}  // namespace kav
