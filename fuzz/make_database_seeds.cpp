// Makes the seeds of fuzz_database on the fixed QDV of fixed_qdv.h, through
// the routines tokendesk opens and writes a database with: a fresh database
// and one with a few users of every area kind, each in the formats "40" and
// "50", and a hostile copy of one. The files are then rewritten with pages of
// 512 bytes so that they stay small inputs. Usage: make_database_seeds FOLDER

#include "app/dialog_rules.h"
#include "app/issue_database.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_area_names.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "fuzz/fixed_qdv.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>

namespace {

using namespace kav;

const QStringList kStdNames = {QStringLiteral("Office"), QStringLiteral("Lab"), QStringLiteral("Gate"),
                               QStringLiteral("Print")};

bool Fail(const QString& what)
{
    std::fprintf(stderr, "make_database_seeds: %s\n", what.toLocal8Bit().constData());
    return false;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Begins a registration (command 201) of a user with the given area tasks.
bool BeginUser(const QString& name, const QString& serial, const std::array<bool, kAreaCount>& used)
{
    ClearCurrentUserRecords();
    CommandCode = cmd::kUserNew;
    gUserIssueStatus = issue_state::kNone;
    gAreaTaskCodes.fill(kTaskNothing);
    for (int area = 0; area < kAreaCount; ++area) {
        if (used[size_t(area)]) {
            gAreaTaskCodes[size_t(area)] = kTaskIssue;
        }
    }
    QString message;
    if (!SetUserRowForOp(name, serial, message)) {
        return Fail(message);
    }
    for (int area = 0; area < kAreaCount; ++area) {
        TKavAreaSlot& slot = gUserRow.areas[area];
        GetAreaUpdateStatus(gAreaTaskCodes[size_t(area)], slot.update, slot.status, slot.auto_);
    }
    return true;
}

bool EndUser()
{
    QString message;
    const int rc = WriteCurrentUser(message);
    ClearCurrentUserRecords();
    return rc == kDbOk || Fail(message);
}

bool AddUsers(const QString& folder)
{
    for (const QString& name : kStdNames) {
        TKavAreaNameRow row;
        std::strcpy(row.areaname, name.toLatin1().constData());
        std::strcpy(row.subcode, ("S" + name.left(3)).toLatin1().constData());
        QString message;
        if (UpdateAreaNameTable(row, 1, message) != kDbOk) {
            return Fail(message);
        }
    }
    QString message;
    if (!LoadAreaNameList(message)) {
        return Fail(message);
    }
    // The four standard areas and the logon area.
    if (!BeginUser(QStringLiteral("sato"), QStringLiteral("0123456789ABCDEF"),
                   {true, true, true, true, true, false, false, false, false})) {
        return false;
    }
    for (int n = 0; n < 4; ++n) {
        int32_t id = 0;
        QString subcode;
        int index = 0;
        FindAreaName(kStdNames[n], id, subcode, index);
        SetStdAreaRow(cmd::kUserNew, true, n + 1, id, kStdNames[n], subcode, QStringLiteral("OP%1").arg(n),
                      QStringLiteral("20991231"), QStringLiteral("101010101"), n % 2 == 0, message);
    }
    QString expiry = QStringLiteral("20991231");
    SetLogonAreaRow(cmd::kUserNew, true, QStringLiteral("sato"), QStringLiteral("alias"), QStringLiteral("winpass"),
                    QStringLiteral("Sato Ichiro"), QStringLiteral("comment"), QStringLiteral("DOMAIN"),
                    QStringLiteral("Users"), expiry, QStringLiteral("X1"), 5, message);
    if (!message.isEmpty() || !EndUser()) {
        return Fail(message);
    }
    // The user area and the three extension areas, from their files.
    QByteArray account(1280, '\0');
    std::memcpy(account.data(), "KAV Application Logon", 21);
    account.replace(256, 8, "account!");
    if (!WriteFile(folder + QStringLiteral("/account.dat"), account) ||
        !BeginUser(QStringLiteral("suzuki"), QString(), {false, false, false, false, false, true, true, true, true})) {
        return false;
    }
    SetUserAreaRow(cmd::kUserNew, true, folder + QStringLiteral("/account.dat"), message);
    for (int n = 1; n <= kExtAreaCount; ++n) {
        QByteArray file(1329, 'x');
        file.replace(0, 16, QByteArray("Ext") + QByteArray::number(n) + QByteArray(12, ' '));
        file[272] = n == 2 ? '1' : '0';
        const QString path = folder + QStringLiteral("/ext%1.dat").arg(n);
        QString areaName;
        if (!WriteFile(path, file)) {
            return Fail(path);
        }
        SetExtAreaRow(cmd::kUserNew, true, n, path, areaName, message);
    }
    if (!message.isEmpty() || !EndUser()) {
        return Fail(message);
    }
    // A user without areas.
    return BeginUser(QStringLiteral("tanaka"), QString(), {}) && EndUser();
}

// The database rewritten with pages of 512 bytes.
bool Shrink(const QString& path)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
                        SQLITE_OK &&
                    sqlite3_exec(db, "PRAGMA page_size = 512; VACUUM;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok || Fail(path);
}

bool MakeSeed(const QString& work, const QString& out, bool format50, bool users)
{
    const QString name = QStringLiteral("%1_%2.kvdb").arg(users ? "users" : "fresh", format50 ? "50" : "40");
    const QString path = work + QLatin1Char('/') + name;
    const OpenDatabaseOutcome opened = OpenIssueDatabaseFiles(
        path,
        [format50] {
            InitialChoices choices;
            choices.winPass40 = !format50;
            choices.fixedIssuerPassword = format50;
            return choices;
        },
        QDate(2030, 6, 1));
    if (!opened.ok) {
        return Fail(opened.error);
    }
    const bool written = !users || AddUsers(work);
    CloseIssueDatabase();
    QFile::remove(out + QLatin1Char('/') + name);
    return written && Shrink(path) && QFile::copy(path, out + QLatin1Char('/') + name);
}

// A seed of a hostile file: the users' database with a view whose query
// never ends in place of the user table, which opening must refuse.
bool MakeEndlessViewSeed(const QString& work, const QString& out)
{
    const QString name = QStringLiteral("endless_view_50.kvdb");
    const QString path = work + QLatin1Char('/') + name;
    if (!QFile::copy(out + QStringLiteral("/users_50.kvdb"), path)) {
        return Fail(path);
    }
    sqlite3* db = nullptr;
    const bool ok =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db,
                     "DROP TABLE user_tbl; CREATE VIEW user_tbl AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                     "SELECT x+1 FROM c) SELECT t.* FROM c LEFT JOIN user_tbl_log t ON t.rowid=c.x WHERE c.x<0; VACUUM;",
                     nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    QFile::remove(out + QLatin1Char('/') + name);
    return (ok || Fail(path)) && QFile::copy(path, out + QLatin1Char('/') + name);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_database_seeds FOLDER\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QTemporaryDir devices;
    QTemporaryDir work;
    if (!devices.isValid() || !work.isValid() || !kav::fuzz::StartFixedQdv(devices)) {
        return Fail(QStringLiteral("no simulated QDV")) ? 0 : 1;
    }
    for (const bool format50 : {false, true}) {
        for (const bool users : {false, true}) {
            if (!MakeSeed(work.path(), out, format50, users)) {
                return 1;
            }
        }
    }
    return MakeEndlessViewSeed(work.path(), out) ? 0 : 1;
}
