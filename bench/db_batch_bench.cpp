// Creates a database with the simulated QDV and stores users through the
// batch path (a savepoint per user, blocks enciphered by the device, the id
// counters written back after every insert). Prints rows per second and the
// peak memory for each size.
//
//   db_batch_bench [users ...]      (default: 10000 100000)

#include "core/binding/kav_lib.h"
#include "core/db/kav_db_connection.h"
#include "core/db/kav_db_counters.h"
#include "core/db/kav_db_file.h"
#include "core/db/kav_db_key.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "devices/kav_sim_control.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kav;

namespace {

// Peak resident memory of the whole process. It never falls, so with several sizes in one run a
// later figure is at least as high as the earlier ones. On Linux ru_maxrss is already in KiB; the
// zeroed struct yields 0 if getrusage fails.
long PeakMemoryKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Leaves user_data out; kUserBlock fills it in a second statement once the row exists.
const QString kUserInsert = QStringLiteral(
    "INSERT INTO user_tbl(issue_status,user_auto,kav_username,serialno,data_status,key_status,data_date,key_date,"
    "std1_auto,std1_update,std1_status) VALUES(:issue_status,:userauto,:kav_username,:serialno,0,0,:datadate,'',"
    ":std1auto,1,1);");
// Looks for issue_status 0, so it finds the new row only while the issue_state::kNone bound by the
// insert is 0. The unnamed ? takes the blob and the named parameter picks the row.
const QString kUserBlock = QStringLiteral("UPDATE user_tbl SET user_data=? WHERE issue_status=0 AND kav_username=:n;");
const QString kStdInsert = QStringLiteral(
    "INSERT INTO std_tbl(std_issue_status,std_auto,qdv_no,area_no,areaname_auto,operator_id,invalid_date,s_pin,h_pin)"
    " VALUES(0,:std1auto,:qdvno,1,1,'',:invaliddate,0,0);");
const QString kStdBlock = QStringLiteral("UPDATE std_tbl SET std_data=? WHERE std_issue_status=0 AND std_auto=:id;");

// Stores one user as four statements and a counter write. The && chain stops at the first failure
// and leaves earlier writes in place, so the caller must roll back on false. The standard-area row
// goes first, and its id is then stored in the user row as std1_auto, which links the two.
bool StoreUser(int n, const TKavStoredBlocks& blocks)
{
    SqliteDb& db = BatchDb();
    // Must give the same name as the snprintf in RunOnce: 42 becomes user000042 in both.
    const QString name = QStringLiteral("user%1").arg(n, 6, 10, QLatin1Char('0'));
    // The counters advance in memory before the inserts, and nothing here takes them back if a
    // statement fails.
    const int32_t stdId = ++gAutoNumbers[1];
    const int32_t userId = ++gAutoNumbers[0];
    QString message;
    return db.Exec(kStdInsert, SqlParams()
                                   .Int(":std1auto", stdId)
                                   .Text(":qdvno", QStringLiteral("10001"))
                                   .Text(":invaliddate", QStringLiteral("20991231"))) &&
           db.Exec(kStdBlock, SqlParams().Blob(BlockBytes(blocks.std[0])).Int(":id", stdId)) &&
           db.Exec(kUserInsert, SqlParams()
                                    .Int(":issue_status", issue_state::kNone)
                                    .Int(":userauto", userId)
                                    .Text(":kav_username", name)
                                    .Text(":serialno", QString())
                                    .Text(":datadate", QStringLiteral("2026-12-17 06:00:00"))
                                    .Int(":std1auto", stdId)) &&
           db.Exec(kUserBlock, SqlParams().Blob(BlockBytes(blocks.user)).Text(":n", name)) &&
           WriteAutoNumberRow(2, message) == kDbOk;
}

// Measures one size on a new database in its own temporary folder, which is removed on return.
bool RunOnce(int users)
{
    QTemporaryDir dir;
    // CreateNewDB is given no path, so this global has to be set before the call.
    gDBPath = dir.filePath(QStringLiteral("bench.kvdb"));
    TKavResult result;
    TKavVersionRow version;
    version.major = 1;
    version.release = 1;
    QString message;
    if (CreateNewDB(result, version, message) != kDbOk) {
        std::fprintf(stderr, "create failed: %s\n", qPrintable(message));
        return false;
    }
    // Started after the database is created, so creation is not counted, while beginning and
    // ending the batch are.
    QElapsedTimer timer;
    timer.start();
    long cipherCalls = 0;
    qint64 cipherNs = 0;
    if (BeginDBBatch(message) != kDbOk) {
        std::fprintf(stderr, "batch failed: %s\n", qPrintable(message));
        return false;
    }
    for (int n = 1; n <= users; ++n) {
        // Fresh rows for each user, so nothing carries over from the one before.
        TKavUserRow user;
        TKavStdRow std[kStdAreaCount];
        TKavLogonRow logon;
        TKavUAreaRow uarea;
        TKavExtRow ext[kExtAreaCount];
        std::snprintf(user.user_data.kav_username, sizeof(user.user_data.kav_username), "user%06d", n);
        // Copies exactly nine characters, without a terminating null.
        std::memcpy(std[0].std_data.sharedKeys, "100000000", 9);
        TKavStoredBlocks blocks;
        // Covers the encipher call alone; the sum is later subtracted from the total to get the
        // database part.
        QElapsedTimer cipherTimer;
        cipherTimer.start();
        const bool enciphered = EncipherRecordFields(user, std, logon, uarea, ext, blocks, result) == kDbOk;
        cipherNs += cipherTimer.nsecsElapsed();
        if (!enciphered) {
            std::fprintf(stderr, "encipher failed at %d\n", n);
            return false;
        }
        cipherCalls += 10;
        // Begun only after enciphering, so a device failure returns with no item open for this
        // user.
        if (BeginBatchItem(message) != kDbOk) {
            return false;
        }
        const bool stored = StoreUser(n, blocks);
        if (!stored) {
            RollbackBatchWrite();
            std::fprintf(stderr, "store failed at %d: %s\n", n, qPrintable(BatchDb().LastError()));
        }
        // Called for both outcomes, with the flag telling it whether the user was stored.
        if (EndBatchItem(stored, message) != kDbOk) {
            return false;
        }
    }
    if (EndDBBatch(message) != kDbOk) {
        std::fprintf(stderr, "end failed: %s\n", qPrintable(message));
        return false;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double rows = users * 2.0;  // a user row and a standard-area row each
    // Everything outside the encipher calls counts as database time. For 10000 users in 8 s with 6
    // s in the device, 20000 rows over 2 s give 10000 rows/s.
    const double dbSeconds = seconds - cipherNs / 1e9;
    std::printf(
        "%7d users: %7.2f s in all, %7.2f s in the device (%ld calls); %8.0f users/s in all; "
        "database part %9.0f rows/s; peak memory %ld KiB\n",
        users, seconds, cipherNs / 1e9, cipherCalls, users / seconds, rows / dbSeconds, PeakMemoryKiB());
    // Shows each result as soon as its size is done, even when the output is piped.
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir devices;
    // Set before the simulated device is initialised and the library loaded, so that both run with
    // the temporary folder in their environment.
    qputenv("KAV_DEVICE_DIR", devices.path().toLocal8Bit());
    if (KavSimInitQdv("10001") != KAV_SIM_OK || !LoadKavDll(QStringLiteral("KAVQDV32.DLL"))) {
        std::fprintf(stderr, "the simulated QDV is not available\n");
        return 1;
    }
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) sizes << std::atoi(argv[i]);
    if (sizes.isEmpty())
        sizes = {10000, 100000};
    std::printf("database batch path: one savepoint, one user row and one standard-area row per user\n");
    // Sizes run one after another in this process, and the first failure ends the program with
    // exit code 1.
    for (int users : sizes) {
        if (!RunOnce(users))
            return 1;
    }
    return 0;
}
