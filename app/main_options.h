#pragma once
// The main window's options kept under the program's registry key, the
// paths it derives (default database, history log) and the layout arithmetic
// of its status bar.

#include <QDate>
#include <QString>

namespace kav {

struct MainOptions {
    QString dbFile;
    bool dbBackupMsg = true;
    int showUserCount = 100;
    bool showMaxCount = false;
    bool showDBName = true;
    bool showPassword = false;
    bool emgPasswordMultiDate = false;
    bool remoteStandAlone = false;
    bool updateListOnlyPress = false;
    QString excludeExtFile;  // first 1024 characters only
};

// "SOFTWARE\Tavrenne\Kav Keydesk" and its subkey "Options".
QString OptionKeyPath();
QString OptionSubKey();

// Reads the options; a missing value keeps its default. False when the key
// or its subkey does not exist (nothing is created).
[[nodiscard]] bool ReadMainOptions(MainOptions& options);
// Writes the options the shut-down owns, in their order; a missing key
// writes nothing and gives False.
bool WriteShutdownOptions(const MainOptions& options);
// Writes the options the settings dialog owns (EmgPasswordMultiDate,
// ShowUserCount, RemoteStandAlone) when the key exists.
bool WriteSettingsDialogOptions(bool emgPasswordMultiDate, int showUserCount, bool remoteStandAlone);
// Writes one string value ("DBFile", "LogFile") when the key exists.
bool WriteOptionString(const QString& name, const QString& value);

// A stored count of 0 is taken as 100.
[[nodiscard]] int EffectiveUserCount(int stored);
// The limit item's caption read back as a count (100 when it is not a number).
[[nodiscard]] int UserCountFromCaption(const QString& caption);

// <program folder>/DB Files/[<QDV number>-]tokendeskdb.kvdb
[[nodiscard]] QString DefaultDatabasePath(const QString& programFolder, const QString& qdvNo);
// A path whose extension is not exactly ".kvdb" gets ".kvdb" appended,
// unless the file exists as it is (whatever the case of its extension).
[[nodiscard]] QString DatabasePathWithExtension(const QString& path);
// The updater started at exit and when switching databases.
[[nodiscard]] QString UpdaterPath(const QString& programFolder);

// The status bar: two fixed panels and the path field right of them.
struct StatusBarLayout {
    int panel0 = 0;
    int panel1 = 0;
    int fieldLeft = 0;
    int fieldTop = 3;
    int fieldWidth = 0;
};
[[nodiscard]] StatusBarLayout ComputeStatusBarLayout(int clientWidth);
// Width of the path field after the bar was resized.
[[nodiscard]] int PathFieldWidth(int clientWidth, int panel0, int panel1);

}  // namespace kav
