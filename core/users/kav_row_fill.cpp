#include "core/users/kav_row_fill.h"

#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/users/kav_user_records.h"
#include "platform/regular_file.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <iterator>
#include <span>
#include <vector>

namespace kav {

namespace {

// The codes for which the fillers take the dialog's data.
bool TakesData(int code)
{
    return code == cmd::kUserNew || code == cmd::kUserUpdate || code == cmd::kUserCopy || code == kTaskIssue || code == kTaskUpdate || code == cmd::kKeyRead;
}

bool ClearsFirst(int code)
{
    return code == cmd::kUserNew || code == cmd::kUserCopy;
}

template <typename Row>
bool SetPins(Row& row, int code, bool setPin)
{
    if (setPin) {
        GetPinFlagsForOp(code, row.s_pin, row.h_pin);
    }
    return setPin;
}

QString ExtMessage(int areaNo, const QString& text)
{
    return QStringLiteral("拡張エリア%1 ").arg(areaNo) + text;
}

// The text fields of one filler: every text is checked before any is
// written, so a refused field leaves the rows as they were.
class AnsiFields {
public:
    AnsiFields& Add(std::span<char> field, const QString& text, const QString& name)
    {
        m_fields.push_back({field, text, name});
        return *this;
    }
    // False with the message of the first text that does not fit.
    [[nodiscard]] bool Check(QString& message) const
    {
        for (const Field& f : m_fields) {
            QString refusal = AnsiFieldRefusal(f.field.size(), f.text, f.name);
            if (!refusal.isEmpty()) {
                message = std::move(refusal);
                return false;
            }
        }
        return true;
    }
    void Store() const
    {
        for (const Field& f : m_fields) {
            (void)SetAnsiField(f.field, f.text);  // checked: it fits
        }
    }

private:
    struct Field {
        std::span<char> field;
        QString text;
        QString name;
    };
    std::vector<Field> m_fields;
};

const QString kFileMissing = QStringLiteral("ファイルが見つかりません。");
const QString kPathTooLong = QStringLiteral("ファイルのパスが長すぎます。");

}  // namespace

bool SetUserRowForOp(const QString& userName, const QString& serialNo, QString& message)
{
    TKavUserRow& row = gUserRow;
    AnsiFields names;
    names.Add(row.kav_username, userName, QStringLiteral("Kavユーザー名"))
        .Add(row.user_data.kav_username, userName, QStringLiteral("Kavユーザー名"))
        .Add(row.serialno, serialNo, QStringLiteral("シリアル番号"))
        .Add(row.user_data.serialno, serialNo, QStringLiteral("シリアル番号"));
    if (!names.Check(message)) {
        return false;
    }
    const int16_t currentKeyStatus = row.key_status;
    row.data_date = row.key_date = SystemTimeNow();
    row.data_status = 0;
    row.key_status = key_state::kNone;
    bool noKeyDate = false;
    switch (CommandCode) {
        case cmd::kUserNew:
        case cmd::kUserCopy:
        case cmd::kUserImport:
            noKeyDate = true;
            break;
        case cmd::kUserUpdate:
            row.data_status = 1;
            noKeyDate = true;
            break;
        case cmd::kUserMerge:
            row.key_status = key_state::kIssued;
            break;
        case cmd::kKeyIssue:
            row.data_status = 1;
            if (!gRemoteMode) {
                row.key_status = key_state::kIssued;
            } else {
                row.key_status = currentKeyStatus == key_state::kNone    ? key_state::kPending
                                 : currentKeyStatus == key_state::kEmpty ? key_state::kPendingOnEmpty
                                                                         : key_state::kPendingUpdate;
            }
            break;
        case cmd::kPassChangeIssuer:
        case cmd::kPassChangeOwner:
            row.data_status = 1;
            row.key_status = gRemoteMode ? key_state::kPending : key_state::kIssued;
            break;
        case cmd::kContinuousIssue:
        case cmd::kContinuousUpdate:
            row.data_status = 1;
            row.key_status = key_state::kIssued;
            break;
        case cmd::kContinuousDelete:
            row.data_status = 1;
            row.key_status = key_state::kEmpty;
            break;
        case cmd::kKeyRead:
            row.key_status = key_state::kIssued;
            break;
        case cmd::kWriteToKey:
            row.data_status = 1;
            row.key_status = gUserIssueStatus == issue_state::kFirst ? key_state::kIssued : currentKeyStatus;
            break;
        default:
            break;
    }
    if (noKeyDate) {
        row.key_date.wYear = 0;
    }
    names.Store();
    if (gInvalidateMode) {
        row.user_data.invalidating = 9;
    }
    return true;
}

void GetAreaUpdateStatus(uint16_t task, uint16_t& update, uint16_t& status, int32_t areaId)
{
    const int code = CommandCode;
    update = 0;
    if (code == cmd::kKeyRead) {
        status = 0;
    }
    if (task == kTaskDelete || task == kTaskNothing) {
        if (areaId != 0 && code == cmd::kUserUpdate) {
            update = 1;
            status = 3;
        } else if (areaId != 0 && ((code == cmd::kKeyIssue && task == kTaskDelete) || code == cmd::kKeyInvalidate)) {
            update = 1;
            status = 6;
        }
        return;
    }
    switch (code) {
        case cmd::kUserNew:
        case cmd::kUserCopy:
        case cmd::kUserImport:
            update = 1;
            status = 1;
            break;
        case cmd::kUserUpdate:
            update = 1;
            status = areaId != 0 ? 2 : 1;
            break;
        case cmd::kUserMerge:
            update = 1;
            status = 4;
            break;
        case cmd::kRemoteCsvIssue:
            update = 1;
            break;
        case cmd::kKeyIssue:
            update = 1;
            status = status == 4 || status == 5 ? 5 : 4;
            break;
        case cmd::kPassChangeIssuer:
        case cmd::kPassChangeOwner:
        case cmd::kContinuousUpdate:
            update = 1;
            status = 5;
            break;
        case cmd::kContinuousIssue:
        case cmd::kKeyRead:
        case cmd::kWriteToKey:
            update = 1;
            status = 4;
            break;
        case cmd::kContinuousDelete:
            update = 1;
            status = 6;
            break;
        default:
            break;
    }
}

void GetPinFlagsForOp(int code, int16_t& sPin, int16_t& hPin)
{
    switch (code) {
        case cmd::kUserMerge:
        case kTaskIssue:
        case cmd::kPassChangeIssuer:
        case cmd::kContinuousIssue:
        case cmd::kKeyRead:
            sPin = 2;
            hPin = 2;
            break;
        case kTaskUpdate:
        case cmd::kPassChangeOwner:
        case cmd::kContinuousUpdate:
            sPin = 1;
            hPin = 2;
            break;
        default:
            sPin = 0;
            hPin = 0;
            break;
    }
}

bool SetStdAreaRow(int code, bool setPin, int areaNo, int32_t areaNameId, const QString& areaName,
                   const QString& subcode, const QString& operatorId, const QString& expiry, const QString& keyFlags,
                   bool personalKey, QString& message)
{
    if (areaNo < 1 || areaNo > kStdAreaCount) {
        return false;
    }
    TKavStdRow& row = gStdRows[areaNo - 1];
    if (TakesData(code)) {
        TKavAreaNameRow& name = gStdAreaNameRows[areaNo - 1];
        AnsiFields fields;
        fields.Add(row.operator_id, operatorId, QStringLiteral("標準エリアのオペレータID"))
            .Add(row.invalid_date, expiry, QStringLiteral("標準エリアの有効期限"))
            .Add(name.areaname, areaName, QStringLiteral("標準エリアのエリア名称"))
            .Add(name.subcode, subcode, QStringLiteral("標準エリアのサブコード"));
        if (!fields.Check(message)) {
            return false;
        }
        if (ClearsFirst(code)) {
            row.std_data = TKavStdData{};
        }
        SetQdvNo(row.qdv_no, QString::fromLatin1(gQdvNo, qsizetype(strnlen(gQdvNo, sizeof gQdvNo))));
        row.area_no = int16_t(areaNo);
        row.areaname_auto = areaNameId;
        fields.Store();
        char flags[10] = {};
        (void)SetAnsiField(flags, keyFlags.left(9));  // '0'/'1' characters
        std::memcpy(row.std_data.sharedKeys, flags, sizeof row.std_data.sharedKeys);
        row.std_data.pad9 = 0;
        row.std_data.personalKeys = personalKey ? 1 : 0;
    }
    return SetPins(row, code, setPin);
}

bool SetLogonAreaRow(int code, bool setPin, const QString& userName, const QString& alias,
                     const QString& windowsPassword, const QString& fullName, const QString& comment,
                     const QString& domain, const QString& groupText, QString& expiry, const QString& pwExtCode,
                     int32_t functionFlags, QString& message)
{
    TKavLogonRow& row = gLogonRow;
    if (TakesData(code)) {
        const QString expiryText = expiry.isEmpty() ? CurrentDate().toString(QStringLiteral("yyyyMMdd")) : expiry;
        // The logon data block is cleared below for some codes: its password
        // is checked against a field of its own size.
        char password[sizeof row.logon_data.windowsPassword] = {};
        AnsiFields fields;
        fields.Add(row.username, userName, QStringLiteral("ログオンエリアのユーザー名"))
            .Add(row.domain, domain, QStringLiteral("ログオンエリアのドメイン"))
            .Add(row.group, groupText, QStringLiteral("ログオンエリアのグループ"))
            .Add(row.alias, alias, QStringLiteral("ログオンエリアの別名"))
            .Add(row.invalid_date, expiryText, QStringLiteral("ログオンエリアの有効期限"));
        if (!fullName.isEmpty()) {
            fields.Add(row.fullname, fullName, QStringLiteral("ログオンエリアのフルネーム"));
        }
        if (!comment.isEmpty()) {
            fields.Add(row.comment, comment, QStringLiteral("ログオンエリアのコメント"));
        }
        if (!pwExtCode.isEmpty()) {
            fields.Add(row.extcode, pwExtCode, QStringLiteral("ログオンエリアのPW拡張コード"));
        }
        if (!gWinPassNoUpdate) {
            fields.Add(password, windowsPassword, QStringLiteral("ログオンエリアのWindowsパスワード"));
        }
        if (!fields.Check(message)) {
            return false;
        }
        if (ClearsFirst(code)) {
            row.logon_data = TKavLogonData{};
        }
        SetQdvNo(row.qdv_no, QString::fromLatin1(gQdvNo, qsizetype(strnlen(gQdvNo, sizeof gQdvNo))));
        fields.Store();
        if (!gWinPassNoUpdate) {
            std::memcpy(row.logon_data.windowsPassword, password, sizeof password);
            row.logon_data.windowsPasswordAuto = gWinPassAuto ? 1 : 0;
        }
        expiry = expiryText;
        row.function = functionFlags;
        row.logon_data.ownerPwForce = int16_t(!gOwnerPwForce ? 0 : (gOwnerPwForceNext ? 2 : 1));
    }
    return SetPins(row, code, setPin);
}

bool SetUserAreaRow(int code, bool setPin, const QString& accountFilePath, QString& message)
{
    TKavUAreaRow& row = gUAreaRow;
    if (TakesData(code)) {
        SetQdvNo(row.qdv_no, QString::fromLatin1(gQdvNo, qsizetype(strnlen(gQdvNo, sizeof gQdvNo))));
        SetAnsiField(row.invalid_date, QStringLiteral("20991231"));
        if (accountFilePath.isEmpty()) {
            row.uarea_data = TKavUAreaData{};
        } else {
            if (ClearsFirst(code)) {
                row.uarea_data = TKavUAreaData{};
            }
            if (!QFileInfo(accountFilePath).isFile()) {
                message = QStringLiteral("ユーザーエリア ") + kFileMissing;
                return false;
            }
            // The field holds 259 characters and a zero; a longer path is refused.
            if (!SetWideField(row.uarea_data.accountFile, accountFilePath)) {
                message = QStringLiteral("ユーザーエリア ") + kPathTooLong;
                return false;
            }
        }
    }
    return SetPins(row, code, setPin);
}

bool SetExtAreaRow(int code, bool setPin, int areaNo, const QString& filePath, QString& areaName, QString& message)
{
    if (areaNo < 1 || areaNo > kExtAreaCount) {
        return false;
    }
    TKavExtRow& row = gExtRows[areaNo - 1];
    if (TakesData(code)) {
        if (ClearsFirst(code)) {
            row.ext_data = TKavExtData{};
        }
        SetQdvNo(row.qdv_no, QString::fromLatin1(gQdvNo, qsizetype(strnlen(gQdvNo, sizeof gQdvNo))));
        SetAnsiField(row.invalid_date, QStringLiteral("20991231"));
        if (!filePath.isEmpty()) {
            if (!SetWideField(row.filename, filePath)) {
                message = ExtMessage(areaNo, kPathTooLong);
                return false;
            }
            if (!QFileInfo(filePath).isFile()) {
                message = ExtMessage(areaNo, kFileMissing);
                return false;
            }
            QFile file;
            auto& buffer = gExtFileBuffers[areaNo - 1];
            if (platform::OpenRegularFile(filePath, file) != platform::RegularFile::Opened) {
                message = ExtMessage(areaNo, QStringLiteral("ファイルの読み込みに失敗しました。"));
                return false;
            }
            const QByteArray head = file.read(qint64(std::size(buffer)));
            if (file.error() != QFileDevice::NoError) {
                message = ExtMessage(areaNo, QStringLiteral("ファイルの読み込みに失敗しました。"));
                return false;
            }
            std::memset(std::data(buffer), 0, std::size(buffer));
            std::memcpy(std::data(buffer), head.constData(), std::size_t(head.size()));
            if (std::size_t(head.size()) == std::size(buffer)) {
                QByteArray nameBytes = head.left(16);
                nameBytes.truncate(qsizetype(strnlen(nameBytes.constData(), 16)));
                const std::optional<QString> name = DecodeCodePage(nameBytes, kCodePageAnsi);
                char field[17] = {};
                if (!name || !StrToAnsiBuf(kCodePageAnsi, field, name->trimmed())) {
                    message = ExtMessage(areaNo, QStringLiteral("%1にUnicode文字を使用することはできません。")
                                                     .arg(QStringLiteral("拡張エリアのエリア名称")));
                    return false;
                }
                areaName = name->trimmed();
            }
        }
        if (!areaName.isEmpty()) {
            // The caller's name (a name read from the file always fits).
            const QString refusal =
                AnsiFieldRefusal(sizeof row.areaname, areaName, QStringLiteral("拡張エリアのエリア名称"));
            if (!refusal.isEmpty()) {
                message = ExtMessage(areaNo, refusal);
                return false;
            }
            (void)SetAnsiField(row.areaname, areaName);
        }
    } else if (code == cmd::kPassChangeOwner && row.filename[0] == u'\0' && !filePath.isEmpty()) {
        if (!QFileInfo(filePath).isFile()) {
            message = ExtMessage(areaNo, kFileMissing);
            return false;
        }
        if (!SetWideField(row.filename, filePath)) {
            message = ExtMessage(areaNo, kPathTooLong);
            return false;
        }
    }
    return SetPins(row, code, setPin);
}

int GetAreaSetState(const TKavUserRow& row)
{
    bool allSet = true;
    bool noneSet = true;
    for (const TKavAreaSlot& slot : row.areas) {
        allSet = allSet && slot.auto_ != 0;
        noneSet = noneSet && slot.auto_ <= 0;
    }
    return allSet ? 2 : (noneSet ? 0 : 1);
}

QString BoolsToFlagText(const std::array<bool, 9>& flags)
{
    QString text;
    for (bool flag : flags) {
        text += flag ? u'1' : u'0';
    }
    return text;
}

std::array<bool, 9> FlagTextToBools(const QString& text)
{
    std::array<bool, 9> flags{};
    for (int i = 0; i < 9 && i < text.size(); ++i) {
        flags[size_t(i)] = text[i] == u'1';
    }
    return flags;
}

}  // namespace kav
