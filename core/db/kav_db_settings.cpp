#include "core/db/kav_db_settings.h"

#include "core/text/code_page.h"
#include "core/text/kav_comma_text.h"
#include "core/db/kav_db_connection.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"

#include <algorithm>
#include <cstring>

namespace kav {

QStringList NamesToCommaField(const QStringList& names, std::span<char> field)
{
    std::fill(field.begin(), field.end(), '\0');
    QStringList stored;
    for (const QString& name : names) {
        QStringList candidate = stored;
        candidate << name;
        // A failing conversion leaves the field as the earlier names wrote it.
        if (!StrToAnsiBuf(kCodePageAnsi, field, ToCommaText(candidate))) {
            break;
        }
        stored = candidate;
    }
    return stored;
}

namespace {

void SetExcludedFromRegistry(TKavSettingsBlock& block)
{
    gExcludeExtList = NamesToCommaField(gExcludeExtRegList, block.excludedExtNames);
    gExcludeExtList.sort();
}

bool FieldIsEmpty(const char* field)
{
    return field[0] == '\0';
}

}  // namespace

int ReadSettings(QString& message)
{
    SetReadSettingsDefaults(gSettings);
    NamesToCommaField(gExcludeExtRegList, gSettings.stored.excludedExtNames);
    gRemoteCopyDated = false;

    bool haveRow = false;
    QByteArray listText;
    const int result = RunReading(message, [&](SqliteDb& db, QString& msg) {
        SqlStatementRef query = db.Query(QStringLiteral("SELECT list_showcolumns,settings_datas FROM settings_tbl;"));
        const SqliteStatement::Step step = query ? query->Next() : SqliteStatement::Step::Error;
        if (step == SqliteStatement::Step::Error || (step == SqliteStatement::Step::Row && !query->IsBlob(1))) {
            msg = dbmsg::kSettingsRead;
            return kDbFailed;
        }
        if (step == SqliteStatement::Step::Row) {
            haveRow = true;
            listText = query->Bytes(0);
            TKavSettingsBlock work;
            std::memset(&work, 0, sizeof(work));
            CopyBlockFrom(work, query->Bytes(1));
            gSettings.stored = work;
        }
        return kDbOk;
    });
    if (result != kDbOk) {
        return result;
    }
    if (!haveRow) {
        listText = kDefaultListColumns;
    }
    gRemoteCopyDated = !FieldIsEmpty(gSettings.stored.remoteCopyFolder);
    if (!listText.isEmpty()) {
        ListColumnsFromText(gSettings, listText.constData(), int(listText.size()));
    }
    if (!FieldIsEmpty(gSettings.stored.fixedGroupNames)) {
        gFixedGroupSet = true;
    }
    gExcludeExtList = FromCommaText(AnsiBufToStr(kCodePageAnsi, gSettings.stored.excludedExtNames));
    gExcludeExtList.sort();
    return kDbOk;
}

int WriteSettingsBlock(int mode, int storedSize, QString& message)
{
    if (mode != 1 && mode != 2) {
        return kDbOk;
    }
    if (mode == 1) {
        ListColumnsFromText(gSettings, kDefaultListColumns, kListColumnCount);
        SetNewSettingsDefaults(gSettings.stored);
        SetExcludedFromRegistry(gSettings.stored);
        gRemoteCopyDated = false;
    }
    char listText[kListColumnCount + 1];
    ListColumnsToText(gSettings, listText);
    QByteArray block = BlockBytes(gSettings.stored);
    if (storedSize > block.size()) {
        block.append(QByteArray(storedSize - block.size(), '\0'));
    }
    return RunWriting(message, dbmsg::kSettingsWrite, [&](SqliteDb& db, QString& msg) {
        const SqlParams list = SqlParams().Text(":list", QString::fromLatin1(listText));
        bool ok = true;
        if (mode == 1) {
            ok = db.Exec(QStringLiteral("INSERT INTO settings_tbl (list_showcolumns) VALUES('111000000000011');"));
        } else {
            ok = db.Exec(QStringLiteral("UPDATE settings_tbl SET list_showcolumns=:list;"), list);
            // A database without a settings row would keep nothing: give it one.
            if (ok && db.Changes() == 0) {
                ok = db.Exec(QStringLiteral("INSERT INTO settings_tbl (list_showcolumns) VALUES(:list);"), list);
            }
        }
        if (!ok || !db.Exec(QStringLiteral("UPDATE settings_tbl SET settings_datas=?;"), SqlParams().Blob(block))) {
            msg = dbmsg::kSettingsWrite;
            return kDbFailed;
        }
        return kDbOk;
    });
}

int WriteSettings(int mode, QString& message)
{
    return WriteSettingsBlock(mode, kSettingsBlockSize, message);
}

}  // namespace kav
