/*
 * Opens or creates the issue database and keeps the global state that goes with it: its path,
 * folder, version row, settings and fixed issuer password. Opening runs in a fixed order: the
 * globals are reset, the file is opened or created, the fixed password is derived, then the path
 * is recorded and the day's history log opened. A failure from the file step on closes the
 * database again and clears gDBPath. The smaller functions read and change gSettings and
 * gDBVersion, so their values belong to whichever database was opened last.
 */
#include "app/issue_database.h"

#include "app/main_options.h"
#include "core/state/card_system_config.h"
#include "core/users/kav_area_catalogue.h"
#include "core/db/kav_db_file.h"
#include "core/db/kav_db_file_hold.h"
#include "core/db/kav_db_settings.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/log/kav_history_log.h"
#include "core/binding/kav_lib.h"
#include "core/log/kav_log_paths.h"
#include "core/result/kav_message.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

namespace kav {
namespace {

// For kDbQdvFailed the cause is held in result; any other code is worded from the code itself and
// the database's own message.
QString DbResultText(int rc, const TKavResult& result, const QString& dbMessage)
{
    QString text;
    if (rc == kDbQdvFailed) {
        GetErrorMessage(result, text);
    } else {
        GetDBResultText(rc, QString(), dbMessage, text);
    }
    return text;
}

// Copies at most size - 1 bytes into a zeroed field, so the field ends in a zero byte and a longer
// text is cut. size must be at least 1, since size - 1 would wrap around for 0.
void SetText(char* field, size_t size, const QString& text)
{
    std::memset(field, 0, size);
    const QByteArray bytes = text.toLatin1();
    std::memcpy(field, bytes.constData(), std::min(size - 1, static_cast<size_t>(bytes.size())));
}

// mkpath also creates missing parents and succeeds when the folder is already there, so this can
// run on every open.
bool MakeFolder(const QString& path)
{
    return QDir().mkpath(path);
}

// A database whose issuer password is fixed: the base text enciphered by the
// QDV under the start-up key, its first 8 bytes as 16 hexadecimal digits.
bool DeriveFixedIssuerPassword()
{
    // Without the '1' there is nothing to derive. That counts as success and leaves
    // gFixedIssuerPasswordSet false, as the caller has just reset it.
    if (gDBVersion.version_data.issuerPwFixed[0] != '1') {
        return true;
    }
    const QByteArray base = CardSystem().IssuerPasswordBase;
    // The entry point can be null, and the call below is told to encipher 16 bytes, so a base text
    // of another length must not reach it.
    if (!proc::KavQdvNewCipherDataAnyKey || base.size() != 16) {
        return false;
    }
    uint8_t out[16] = {};
    char status[5] = {};
    char qdvNo[6] = {};
    std::memcpy(qdvNo, gQdvNo, sizeof qdvNo);
    const uint16_t rc =
        proc::KavQdvNewCipherDataAnyKey(16, reinterpret_cast<const uint8_t*>(gStartupKeyId), 1, qdvNo,
                                        reinterpret_cast<const uint8_t*>(base.constData()), out, status);
    if (rc != 0) {
        return false;
    }
    // Two digits per byte: 0A FF becomes "0AFF", so 8 bytes fill 16 characters. With the closing
    // zero the global needs room for 17.
    const QByteArray hex = QByteArray(reinterpret_cast<const char*>(out), 8).toHex().toUpper();
    std::memcpy(gFixedIssuerPassword, hex.constData(), 16);
    gFixedIssuerPassword[16] = 0;
    gFixedIssuerPasswordSet = true;
    return true;
}

}  // namespace

OpenDatabaseOutcome OpenIssueDatabaseFiles(const QString& path,
                                           const std::function<InitialChoices()>& askInitialChoices, const QDate& today)
{
    OpenDatabaseOutcome out;
    // The globals describe a single database, so the one open before has to be closed before they
    // are overwritten.
    CloseIssueDatabase();
    out.path = DatabasePathWithExtension(path);
    gDBPath = out.path;
    gDataFolder = QFileInfo(out.path).absolutePath();
    // Nothing of the previous database may survive here: DeriveFixedIssuerPassword does not touch
    // the password globals when the new database has no fixed password.
    gDBVersion = TKavVersionRow{};
    gDBVersion.major = 1;
    gDBVersion.minor = 0;
    gDBVersion.release = 1;
    gUserForceDelete = false;
    gFixedGroupSet = false;
    gFixedIssuerPasswordSet = false;
    std::memset(gFixedIssuerPassword, 0, sizeof gFixedIssuerPassword);

    if (!MakeFolder(gDataFolder)) {
        out.error = QStringLiteral("発行データベースファイルの保存用フォルダを作成できません。");
        return out;
    }
    TKavResult result;
    QString message;
    int rc = kDbOk;
    if (QFileInfo::exists(out.path)) {
        // The row was just reset, so "0" is what DeriveFixedIssuerPassword will see unless OpenDB
        // changes the flag.
        SetText(gDBVersion.version_data.issuerPwFixed, sizeof gDBVersion.version_data.issuerPwFixed,
                QStringLiteral("0"));
        rc = OpenDB(result, gDBVersion, message);
    } else {
        // A new database starts from default settings instead of those of the database open
        // before. The creation choices are laid over them further down, before CreateNewDB runs.
        gSettings = TKavSettings{};
        // The side folders come before the question and the file, so a folder that cannot be made
        // ends the call with no database created.
        if (!MakeFolder(gDataFolder + QStringLiteral("/UserArea Files"))) {
            out.error = QStringLiteral("ユーザーエリアファイルの格納用フォルダを作成できません。");
            return out;
        }
        for (const char* ext : {"/Ext1 Files", "/Ext2 Files", "/Ext3 Files"}) {
            if (!MakeFolder(gDataFolder + QString::fromLatin1(ext))) {
                out.error = QStringLiteral("拡張エリアファイルの格納用フォルダを作成できません。");
                return out;
            }
        }
        const InitialChoices choices = askInitialChoices ? askInitialChoices() : InitialChoices{};
        const VersionFlagTexts texts = VersionTextsFor(choices);
        SetText(gDBVersion.version_data.issuerPwFixed, sizeof gDBVersion.version_data.issuerPwFixed,
                texts.fixedIssuerPassword);
        SetText(gDBVersion.version_data.logonFormat, sizeof gDBVersion.version_data.logonFormat, texts.winPassVersion);
        gSettings.stored.winPassAuto = choices.winPassAuto ? 1 : 0;
        (void)NamesToCommaField(gExcludeExtRegList, gSettings.stored.excludedExtNames);
        rc = CreateNewDB(result, gDBVersion, message);
        // A failed creation keeps its own code in rc; the settings are read only from a database
        // that was really created.
        if (rc == kDbOk) {
            rc = ReadSettings(message);
        }
    }
    if (rc != kDbOk) {
        out.error = DbResultText(rc, result, message);
        out.otherQdv = rc == kDbOtherQdv;
        CloseIssueDatabase();
        gDBPath.clear();
        return out;
    }
    // out.error stays empty here and when the history log cannot be opened, so callers must test
    // ok and not the message.
    if (!DeriveFixedIssuerPassword()) {
        CloseIssueDatabase();
        gDBPath.clear();
        return out;
    }
    // Recorded only now, so that a file which failed to open or to give its password does not
    // become the remembered one. The result is ignored: a missing registry key does not stop the
    // open.
    WriteOptionString(QStringLiteral("DBFile"), out.path);
    const QString logPath = HistoryLogPath(gDataFolder, out.path, today);
    if (!MakeFolder(QFileInfo(logPath).absolutePath())) {
        out.error = QStringLiteral("ログフォルダを作成できません。");
        CloseIssueDatabase();
        gDBPath.clear();
        return out;
    }
    if (!OpenHistoryLog(logPath)) {
        CloseIssueDatabase();
        gDBPath.clear();
        return out;
    }
    WriteOptionString(QStringLiteral("LogFile"), logPath);
    out.ok = true;
    return out;
}

// This also runs at the start of each open, when there may be nothing to close. gDBPath is left
// alone; the failure paths clear it themselves.
void CloseIssueDatabase()
{
    CloseHistoryLog();
    ReleaseDbFile();
}

std::array<bool, 15> DatabaseColumnFlags()
{
    std::array<bool, 15> flags{};
    for (size_t i = 0; i < flags.size(); ++i) {
        flags[i] = gSettings.listColumns[i] == 1;
    }
    return flags;
}

// The flags go into gSettings first because WriteSettings is not handed them as an argument.
bool StoreDatabaseColumnFlags(const std::array<bool, 15>& shown, QString& error)
{
    for (size_t i = 0; i < shown.size(); ++i) {
        gSettings.listColumns[i] = shown[i] ? 1 : 0;
    }
    QString message;
    const int rc = WriteSettings(2, message);
    if (rc != kDbOk) {
        GetDBResultText(rc, QString(), message, error);
        return false;
    }
    return true;
}

VersionFlagTexts OpenDatabaseVersionTexts()
{
    // strnlen stops at the field's size, so a field filled to its last byte without a closing zero
    // is not read past its end.
    const TKavVersionData& data = gDBVersion.version_data;
    return {
        QString::fromLatin1(data.issuerPwFixed,
                            static_cast<int>(strnlen(data.issuerPwFixed, sizeof data.issuerPwFixed))),
        QString::fromLatin1(data.logonFormat, static_cast<int>(strnlen(data.logonFormat, sizeof data.logonFormat)))};
}

PwForceValues DatabasePwForce()
{
    return {gSettings.stored.ownerPwForce == 1, gSettings.stored.ownerPwForceNext == 1,
            gSettings.stored.hideForceDialog == 1};
}

// Changes the settings in memory only; nothing is written to the database here.
void SetDatabasePwForce(const PwForceValues& values)
{
    gSettings.stored.ownerPwForce = values.force ? 1 : 0;
    gSettings.stored.ownerPwForceNext = values.changeNext ? 1 : 0;
    gSettings.stored.hideForceDialog = values.notShowAgain ? 1 : 0;
}

bool LoadDatabaseAreaNames(QString& error, bool& otherQdv)
{
    if (LoadAreaNameList(error)) {
        return true;
    }
    // LoadAreaNameList gives no result code, so this case is recognised by its wording: the phrase
    // must stay identical to the one in that message. otherQdv is not written on success.
    otherQdv = error.contains(QStringLiteral("発行QDVが違います。"));
    CloseIssueDatabase();
    gDBPath.clear();
    return false;
}

}  // namespace kav
