#include "app/settings_rules.h"

#include "core/binding/kav_key8_text.h"
#include "core/state/card_system_config.h"
#include "core/text/code_page.h"
#include "core/text/kav_comma_text.h"
#include "core/text/kav_text.h"

#include <cstring>

namespace kav {
namespace {

constexpr int kUserBlock = 20;
constexpr int kPasswordBlock = 128;
constexpr int kGroupItemBytes = 20;

QString HexCode(int32_t code)
{
    return QStringLiteral("%1").arg(static_cast<uint>(code) & 0xFFFF, 4, 16, QLatin1Char('0'));
}

// A text field of `size` bytes (its NUL included) in code page 932.
SettingsCheck CheckAnsiField(const QString& text, int size, const QString& label, const char* page, const char* focus)
{
    const std::optional<QByteArray> bytes = EncodeCodePage(text, kCodePageAnsi);
    if (!bytes) {
        return {false, UnicodeCharMessage(label), QString::fromLatin1(page), QString::fromLatin1(focus)};
    }
    if (bytes->size() > size - 1) {
        return {false,
                QStringLiteral("%1は半角%2文字（全角%3文字）以内で入力してください。")
                    .arg(label)
                    .arg(size - 1)
                    .arg((size - 1) / 2),
                QString::fromLatin1(page), QString::fromLatin1(focus)};
    }
    return {};
}

SettingsCheck CheckKey8Field(const QString& text, int block, const QString& label, const char* focus)
{
    if (Key8TextFits(text, block)) {
        return {};
    }
    return {false, QStringLiteral("%1は%2バイト（UTF-8）以内で入力してください。").arg(label).arg(block),
            QStringLiteral("TabBackup"), QString::fromLatin1(focus)};
}

void PutAnsi(std::span<char> field, const QString& text)
{
    // Checked before: the text is in code page 932 and fits.
    if (!StrToAnsiBuf(kCodePageAnsi, field, text)) {
        std::memset(field.data(), 0, field.size());
    }
}

void StoreCredential(const QString& text, std::span<uint8_t> block, const QString& what, QStringList& messages)
{
    const int32_t rc = EncipherKey8Text(CardSystem().BackupCredentialKey, text, block);
    if (rc != 0) {
        messages << QStringLiteral("バックアップフォルダへの接続用%1の暗号化中にエラーが発生しました。\r\nエラーコード：[%2]")
                        .arg(what, HexCode(rc));
    }
}

bool LoadCredential(std::span<const uint8_t> block, QString& text, const QString& what, QStringList& messages)
{
    const int32_t rc = DecipherKey8Text(CardSystem().BackupCredentialKey, block, text);
    if (rc != 0) {
        messages << QStringLiteral("バックアップフォルダへの接続用%1の復号中にエラーが発生しました。\r\nエラーコード：[%2]")
                        .arg(what, HexCode(rc));
    }
    return rc == 0;
}

}  // namespace

SettingsValues LoadSettingsValues(const TKavSettings& settings, const SettingsGlobals& globals, QStringList& messages)
{
    const TKavSettingsBlock& s = settings.stored;
    SettingsValues v;
    v.showCount = QString::number(globals.shownCount);
    v.multiEmgLogonPass = globals.multiEmgLogonPass;
    v.userForceDelete = globals.userForceDelete;
    v.remoteStandAlone = globals.remoteStandAlone;
    v.emgNeedPcName = s.emgComputerNameRequired == 1;
    v.useSubcode = s.registerSubcode == 1;
    for (int area = 0; area < kAreaCount; ++area) {
        v.issueTogether[static_cast<size_t>(area)] = s.issueTogether[area] == 1;
    }
    v.excludeExtArea = ToCommaText(globals.excludedExtList);
    v.fixedGroup = AnsiBufToStr(kCodePageAnsi, s.fixedGroupNames);
    v.winPwNotUpdate = s.winPassNoUpdate == 1;
    v.winPassAuto = s.winPassAuto == 1;
    v.pwForce = s.ownerPwForce == 1;
    v.pwChangeNext = v.pwForce && s.ownerPwForceNext == 1;
    v.notShowWindow = s.hideForceDialog == 1;
    v.backupFolder = AnsiBufToStr(kCodePageAnsi, s.backupFolder);
    // The credentials are shown as a pair: a password without its user, or
    // behind a user that cannot be read, is not deciphered.
    const std::span<const uint8_t> user(s.backupUser, kUserBlock);
    const std::span<const uint8_t> password(s.backupPassword, kPasswordBlock);
    if (HasStoredBytes(user) && HasStoredBytes(password) &&
        LoadCredential(user, v.backupUser, QStringLiteral("ユーザー名"), messages)) {
        (void)LoadCredential(password, v.backupPassword, QStringLiteral("パスワード"), messages);
    }
    v.remoteCopyFolder = AnsiBufToStr(kCodePageAnsi, s.remoteCopyFolder);
    return v;
}

SettingsCheck ValidateSettings(const QString& fixedGroup)
{
    const char* page = "TabExtArea";
    const char* focus = "Ed_Logon_FixedGroup";
    if (fixedGroup.isEmpty()) {
        return {};
    }
    if (fixedGroup.contains(u';')) {
        return {false, QStringLiteral("グループに“;”を設定することはできません。"), QString::fromLatin1(page),
                QString::fromLatin1(focus)};
    }
    const SettingsCheck field =
        CheckAnsiField(fixedGroup, sizeof(TKavSettingsBlock::fixedGroupNames), QStringLiteral("ログオンエリアのグループ"),
                       page, focus);
    if (!field.ok) {
        return field;
    }
    for (const QString& item : FromCommaText(fixedGroup, false)) {
        if (EncodeCodePage(item, kCodePageAnsi).value_or(QByteArray()).size() > kGroupItemBytes) {
            return {false, QStringLiteral("ログオンエリア固定化グループに入力されたグループの桁数が上限を超えています。"),
                    QString::fromLatin1(page), QString::fromLatin1(focus)};
        }
    }
    return {};
}

SettingsCheck CheckSettingsValues(const SettingsValues& v)
{
    const SettingsCheck checks[] = {
        ValidateSettings(v.fixedGroup),
        CheckAnsiField(v.excludeExtArea, sizeof(TKavSettingsBlock::excludedExtNames),
                       QStringLiteral("データ更新除外設定"), "TabExtArea", "Ed_ExcludeExtArea"),
        CheckAnsiField(v.backupFolder, sizeof(TKavSettingsBlock::backupFolder), QStringLiteral("バックアップ先フォルダ"),
                       "TabBackup", "Ed_DBBackUpFolder"),
        CheckKey8Field(v.backupUser, kUserBlock, QStringLiteral("接続用ユーザー名"), "Ed_DBBackUpUser"),
        CheckKey8Field(v.backupPassword, kPasswordBlock, QStringLiteral("接続用パスワード"), "Ed_DBBackUpPass"),
        CheckAnsiField(v.remoteCopyFolder, sizeof(TKavSettingsBlock::remoteCopyFolder),
                       QStringLiteral("コピー先フォルダ"), "TabBackup", "Ed_RemoteCopyFolder"),
    };
    for (const SettingsCheck& check : checks) {
        if (!check.ok) {
            return check;
        }
    }
    return {};
}

void StoreSettingsValues(const SettingsValues& v, TKavSettings& settings, QStringList& messages)
{
    TKavSettingsBlock& s = settings.stored;
    s.emgComputerNameRequired = v.emgNeedPcName ? 1 : 0;
    s.registerSubcode = v.useSubcode ? 1 : 0;
    for (int area = 0; area < kAreaCount; ++area) {
        // Assigned in place: the packed record leaves the field misaligned,
        // so no reference to it may be taken.
        s.issueTogether[area] = v.issueTogether[static_cast<size_t>(area)] ? 1 : 0;
    }
    PutAnsi(s.excludedExtNames, v.excludeExtArea);
    PutAnsi(s.fixedGroupNames, v.fixedGroup);
    s.winPassNoUpdate = v.winPwNotUpdate ? 1 : 0;
    s.winPassAuto = v.winPassAuto ? 1 : 0;
    s.ownerPwForce = v.pwForce ? 1 : 0;
    s.ownerPwForceNext = v.pwForce && v.pwChangeNext ? 1 : 0;
    s.hideForceDialog = v.notShowWindow ? 1 : 0;
    PutAnsi(s.backupFolder, v.backupFolder);
    if (v.backupUserEdited) {
        StoreCredential(v.backupUser, std::span<uint8_t>(s.backupUser, kUserBlock), QStringLiteral("ユーザー名"),
                        messages);
    }
    if (v.backupPasswordEdited) {
        StoreCredential(v.backupPassword, std::span<uint8_t>(s.backupPassword, kPasswordBlock),
                        QStringLiteral("パスワード"), messages);
    }
    PutAnsi(s.remoteCopyFolder, v.remoteCopyFolder);
}

QStringList ExcludedExtList(const QString& text)
{
    QStringList list = text.isEmpty() ? QStringList() : FromCommaText(text, true);
    list.sort();
    return list;
}

}  // namespace kav
