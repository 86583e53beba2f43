/*
 * Reads and writes the program's options in the registry, and works out the database and updater
 * paths and the status bar widths. Each read or write opens the product key and its subkey afresh,
 * so no handle is shared between calls. When either key cannot be opened, a read leaves the
 * caller's values as they were and a write returns false. The writers cover different sets of
 * values, but ShowUserCount belongs to two of them.
 */
#include "app/main_options.h"

#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace kav {
namespace {

using platform::Registry;
using platform::RegistryKey;

// The same access is asked of both keys, so opening for writing needs write access to the product
// key as well as to the subkey.
bool OpenOptionKey(quint32 access, RegistryKey* options)
{
    RegistryKey product;
    if (!Registry().OpenKey(OptionKeyPath(), access, &product)) {
        return false;
    }
    return product.OpenSubKey(OptionSubKey(), access, options).Ok();
}

// A missing value leaves the caller's default in place. Any nonzero number counts as true, so 2
// reads the same as 1.
void ReadBool(const RegistryKey& key, const char* name, bool& value)
{
    if (const auto v = key.ReadDword(QString::fromLatin1(name))) {
        value = *v != 0;
    }
}

// nearbyint follows the current rounding mode, by default halves to the even neighbour: 2.5 gives
// 2 and 3.5 gives 4.
int Round(double v)
{
    return static_cast<int>(std::nearbyint(v));
}

}  // namespace

QString OptionKeyPath()
{
    return QStringLiteral("SOFTWARE\\Tavrenne\\Kav Keydesk");
}

QString OptionSubKey()
{
    return QStringLiteral("Options");
}

bool ReadMainOptions(MainOptions& options)
{
    RegistryKey key;
    if (!OpenOptionKey(platform::kKeyRead, &key)) {
        return false;
    }
    if (const auto v = key.ReadString(QStringLiteral("DBFile"))) {
        options.dbFile = *v;
    }
    ReadBool(key, "DBBackupMsg", options.dbBackupMsg);
    if (const auto v = key.ReadDword(QStringLiteral("ShowUserCount"))) {
        // Kept as stored, 0 included; EffectiveUserCount is what turns 0 into 100.
        options.showUserCount = static_cast<int>(*v);
    }
    ReadBool(key, "ShowMaxCount", options.showMaxCount);
    ReadBool(key, "ShowDBName", options.showDBName);
    ReadBool(key, "ShowPassword", options.showPassword);
    ReadBool(key, "EmgPasswordMultiDate", options.emgPasswordMultiDate);
    ReadBool(key, "RemoteStandAlone", options.remoteStandAlone);
    ReadBool(key, "UpdateListOnlyPress", options.updateListOnlyPress);
    if (const auto v = key.ReadString(QStringLiteral("Exclude_ExtFile"))) {
        options.excludeExtFile = v->left(1024);
    }
    return true;
}

bool WriteShutdownOptions(const MainOptions& options)
{
    RegistryKey key;
    if (!OpenOptionKey(platform::kKeyWrite, &key)) {
        return false;
    }
    bool ok = key.WriteDword(QStringLiteral("DBBackupMsg"), options.dbBackupMsg).Ok();
    // The write stands before "&& ok" so that it still runs after an earlier one failed; the other
    // way round, one failure would skip all the values after it.
    ok = key.WriteDword(QStringLiteral("ShowUserCount"), static_cast<quint32>(options.showUserCount)).Ok() && ok;
    ok = key.WriteDword(QStringLiteral("ShowMaxCount"), options.showMaxCount).Ok() && ok;
    ok = key.WriteDword(QStringLiteral("ShowDBName"), options.showDBName).Ok() && ok;
    ok = key.WriteDword(QStringLiteral("ShowPassword"), options.showPassword).Ok() && ok;
    ok = key.WriteDword(QStringLiteral("UpdateListOnlyPress"), options.updateListOnlyPress).Ok() && ok;
    return ok;
}

// WriteShutdownOptions writes ShowUserCount too, so the caller's MainOptions must take over the
// new count or the shut-down puts the old one back.
bool WriteSettingsDialogOptions(bool emgPasswordMultiDate, int showUserCount, bool remoteStandAlone)
{
    RegistryKey key;
    if (!OpenOptionKey(platform::kKeyWrite, &key)) {
        return false;
    }
    bool ok = key.WriteDword(QStringLiteral("EmgPasswordMultiDate"), emgPasswordMultiDate).Ok();
    ok = key.WriteDword(QStringLiteral("ShowUserCount"), static_cast<quint32>(showUserCount)).Ok() && ok;
    ok = key.WriteDword(QStringLiteral("RemoteStandAlone"), remoteStandAlone).Ok() && ok;
    return ok;
}

bool WriteOptionString(const QString& name, const QString& value)
{
    RegistryKey key;
    return OpenOptionKey(platform::kKeyWrite, &key) && key.WriteString(name, value).Ok();
}

int EffectiveUserCount(int stored)
{
    return stored == 0 ? 100 : stored;
}

// The whole caption has to be a number: "50" gives 50, "50 users" gives 100. A caption of "0"
// parses and comes back as 0.
int UserCountFromCaption(const QString& caption)
{
    bool ok = false;
    const int value = caption.toInt(&ok);
    return ok ? value : 100;
}

QString DefaultDatabasePath(const QString& programFolder, const QString& qdvNo)
{
    QString name = QStringLiteral("tokendeskdb.kvdb");
    // With the number "123" the file is "123-tokendeskdb.kvdb"; an empty number adds no hyphen.
    if (!qdvNo.isEmpty()) {
        name = qdvNo + u'-' + name;
    }
    return programFolder + QStringLiteral("/DB Files/") + name;
}

QString DatabasePathWithExtension(const QString& path)
{
    // This test is case-sensitive, so "a.KVDB" goes on to the next one: it is kept if that file
    // exists and otherwise becomes "a.KVDB.kvdb". "a.db" becomes "a.db.kvdb".
    if (path.endsWith(QStringLiteral(".kvdb"))) {
        return path;
    }
    const QFileInfo info(path);
    if (info.suffix().compare(QStringLiteral("kvdb"), Qt::CaseInsensitive) == 0 && info.isFile()) {
        return path;
    }
    return path + QStringLiteral(".kvdb");
}

QString UpdaterPath(const QString& programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("RURUDIDOROV.EXE"));
}

// For a width of 1000 the panels get 385 (from 384.6) and 196 (from 196.1), and the field starts
// at 585 and is 411 wide. It ends at 996, which leaves 4 free on the right.
StatusBarLayout ComputeStatusBarLayout(int clientWidth)
{
    StatusBarLayout layout;
    layout.panel0 = Round(clientWidth / 2.6);
    layout.panel1 = Round(clientWidth / 5.1);
    layout.fieldLeft = layout.panel0 + layout.panel1 + 4;
    layout.fieldWidth = PathFieldWidth(clientWidth, layout.panel0, layout.panel1);
    return layout;
}

// The 8 is the gap of 4 before the field plus 4 at the right edge. The panel widths are passed in,
// so a resize can keep the panels and change only the field.
int PathFieldWidth(int clientWidth, int panel0, int panel1)
{
    return clientWidth - panel0 - panel1 - 8;
}

}  // namespace kav
