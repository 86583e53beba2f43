#include "tests/support/failing_storage.h"

#include "core/db/kav_sqlite.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <cstring>

namespace kav::test {

namespace {

// One failing VFS at a time: SQLite knows it by name.
struct State {
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs vfs{};
    int count = 0;
    std::string operations;
    int failAt = 0;  // 0: disarmed
    int code = SQLITE_OK;
    bool transient = false;
    int failures = 0;
    bool exempt = false;  // from the file-size limit
};

State* g_state = nullptr;

// The soft file-size limit raised to the hard one for one call of the real
// VFS that may write or extend a file, when exempt.
class Unlimited {
public:
    Unlimited()
    {
        if (g_state->exempt && getrlimit(RLIMIT_FSIZE, &m_limit) == 0 && m_limit.rlim_cur != m_limit.rlim_max) {
            rlimit raised = m_limit;
            raised.rlim_cur = raised.rlim_max;
            m_raised = setrlimit(RLIMIT_FSIZE, &raised) == 0;
        }
    }
    ~Unlimited()
    {
        if (m_raised) {
            setrlimit(RLIMIT_FSIZE, &m_limit);
        }
    }
    Unlimited(const Unlimited&) = delete;
    Unlimited& operator=(const Unlimited&) = delete;

private:
    rlimit m_limit{};
    bool m_raised = false;
};

// Our file, followed in the same allocation by the real VFS's file.
struct File {
    sqlite3_file base;
    bool counted;  // a database, a rollback journal or a WAL file
    sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* Of(sqlite3_file* f)
{
    return reinterpret_cast<File*>(f);
}

// True when this counted call is to fail.
bool Fails(File* f, char operation)
{
    if (!f->counted) {
        return false;
    }
    State& s = *g_state;
    ++s.count;
    s.operations += operation;
    if (s.failAt == 0 || s.count < s.failAt || (s.transient && s.count > s.failAt)) {
        return false;
    }
    ++s.failures;
    return true;
}

int FailCode(int ioerr)
{
    return g_state->code == SQLITE_FULL ? SQLITE_FULL : ioerr;
}

int Close(sqlite3_file* f)
{
    sqlite3_file* real = Of(f)->Real();
    const int rc = real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
    f->pMethods = nullptr;
    return rc;
}

int Read(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset)
{
    sqlite3_file* real = Of(f)->Real();
    return real->pMethods->xRead(real, buf, amount, offset);
}

int Write(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset)
{
    if (Fails(Of(f), 'W')) {
        return FailCode(SQLITE_IOERR_WRITE);
    }
    sqlite3_file* real = Of(f)->Real();
    const Unlimited unlimited;
    return real->pMethods->xWrite(real, buf, amount, offset);
}

int Truncate(sqlite3_file* f, sqlite3_int64 size)
{
    sqlite3_file* real = Of(f)->Real();
    const Unlimited unlimited;
    return real->pMethods->xTruncate(real, size);
}

int Sync(sqlite3_file* f, int flags)
{
    if (Fails(Of(f), 'S')) {
        return FailCode(SQLITE_IOERR_FSYNC);
    }
    sqlite3_file* real = Of(f)->Real();
    return real->pMethods->xSync(real, flags);
}

int FileSize(sqlite3_file* f, sqlite3_int64* size)
{
    sqlite3_file* real = Of(f)->Real();
    return real->pMethods->xFileSize(real, size);
}

int Lock(sqlite3_file* f, int level)
{
    sqlite3_file* real = Of(f)->Real();
    return real->pMethods->xLock(real, level);
}

int Unlock(sqlite3_file* f, int level)
{
    sqlite3_file* real = Of(f)->Real();
    return real->pMethods->xUnlock(real, level);
}

int CheckReservedLock(sqlite3_file* f, int* out)
{
    sqlite3_file* real = Of(f)->Real();
    return real->pMethods->xCheckReservedLock(real, out);
}

int FileControl(sqlite3_file* f, int op, void* arg)
{
    sqlite3_file* real = Of(f)->Real();
    const Unlimited unlimited;
    return real->pMethods->xFileControl(real, op, arg);
}

int SectorSize(sqlite3_file* f)
{
    sqlite3_file* real = Of(f)->Real();
    return real->pMethods->xSectorSize(real);
}

int DeviceCharacteristics(sqlite3_file* f)
{
    sqlite3_file* real = Of(f)->Real();
    return real->pMethods->xDeviceCharacteristics(real);
}

int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    sqlite3_file* real = Of(f)->Real();
    const Unlimited unlimited;
    return real->pMethods->xShmMap(real, region, size, extend, out);
}

int ShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    sqlite3_file* real = Of(f)->Real();
    return real->pMethods->xShmLock(real, offset, n, flags);
}

void ShmBarrier(sqlite3_file* f)
{
    sqlite3_file* real = Of(f)->Real();
    real->pMethods->xShmBarrier(real);
}

int ShmUnmap(sqlite3_file* f, int deleteFlag)
{
    sqlite3_file* real = Of(f)->Real();
    return real->pMethods->xShmUnmap(real, deleteFlag);
}

int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out)
{
    sqlite3_file* real = Of(f)->Real();
    return real->pMethods->xFetch(real, offset, amount, out);
}

int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page)
{
    sqlite3_file* real = Of(f)->Real();
    return real->pMethods->xUnfetch(real, offset, page);
}

// The real file's methods of one version, with ours in front; the higher
// versions' entries only where the real file has them.
const sqlite3_io_methods kMethods[3] = {
    {1, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
     DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {2, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
     DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, nullptr, nullptr},
    {3, Close, Read, Write, Truncate, Sync, FileSize, Lock, Unlock, CheckReservedLock, FileControl, SectorSize,
     DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch},
};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    File* file = Of(f);
    sqlite3_file* real = file->Real();
    std::memset(real, 0, size_t(g_state->real->szOsFile));
    f->pMethods = nullptr;
    file->counted = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) != 0;
    const int rc = g_state->real->xOpen(g_state->real, name, real, flags, outFlags);
    if (real->pMethods) {
        const int version = real->pMethods->iVersion;
        f->pMethods = &kMethods[(version < 1 ? 1 : version > 3 ? 3 : version) - 1];
    }
    return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_state->real->xDelete(g_state->real, name, syncDir);
}

int Access(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_state->real->xAccess(g_state->real, name, flags, out);
}

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_state->real->xFullPathname(g_state->real, name, size, out);
}

void* DlOpen(sqlite3_vfs*, const char* name)
{
    return g_state->real->xDlOpen(g_state->real, name);
}

void DlError(sqlite3_vfs*, int size, char* out)
{
    g_state->real->xDlError(g_state->real, size, out);
}

void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_state->real->xDlSym(g_state->real, handle, symbol);
}

void DlClose(sqlite3_vfs*, void* handle)
{
    g_state->real->xDlClose(g_state->real, handle);
}

int Randomness(sqlite3_vfs*, int size, char* out)
{
    return g_state->real->xRandomness(g_state->real, size, out);
}

int Sleep(sqlite3_vfs*, int micro)
{
    return g_state->real->xSleep(g_state->real, micro);
}

int CurrentTime(sqlite3_vfs*, double* out)
{
    return g_state->real->xCurrentTime(g_state->real, out);
}

int GetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_state->real->xGetLastError ? g_state->real->xGetLastError(g_state->real, size, out) : 0;
}

int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_state->real->xCurrentTimeInt64(g_state->real, out);
}

}  // namespace

FailingStorage::FailingStorage()
{
    if (g_state) {
        std::abort();  // one at a time
    }
    g_state = new State;
    State& s = *g_state;
    s.real = sqlite3_vfs_find(nullptr);
    s.vfs.iVersion = 2;
    s.vfs.szOsFile = int(sizeof(File)) + s.real->szOsFile;
    s.vfs.mxPathname = s.real->mxPathname;
    s.vfs.zName = "kav_failing_storage";
    s.vfs.xOpen = Open;
    s.vfs.xDelete = Delete;
    s.vfs.xAccess = Access;
    s.vfs.xFullPathname = FullPathname;
    s.vfs.xDlOpen = DlOpen;
    s.vfs.xDlError = DlError;
    s.vfs.xDlSym = DlSym;
    s.vfs.xDlClose = DlClose;
    s.vfs.xRandomness = Randomness;
    s.vfs.xSleep = Sleep;
    s.vfs.xCurrentTime = CurrentTime;
    s.vfs.xGetLastError = GetLastError;
    s.vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    sqlite3_vfs_register(&s.vfs, 1);
}

FailingStorage::~FailingStorage()
{
    sqlite3_vfs_unregister(&g_state->vfs);
    sqlite3_vfs_register(g_state->real, 1);
    delete g_state;
    g_state = nullptr;
}

int FailingStorage::Count() const
{
    return g_state->count;
}

void FailingStorage::ResetCount()
{
    g_state->count = 0;
    g_state->operations.clear();
}

const std::string& FailingStorage::Operations() const
{
    return g_state->operations;
}

void FailingStorage::FailAt(int n, int code, bool transient)
{
    g_state->count = 0;
    g_state->operations.clear();
    g_state->failAt = n < 1 ? 1 : n;
    g_state->code = code;
    g_state->transient = transient;
    g_state->failures = 0;
}

void FailingStorage::Disarm()
{
    g_state->failAt = 0;
    g_state->count = 0;
    g_state->operations.clear();
}

std::vector<int> FailingStorage::FailurePoints() const
{
    const std::string& ops = g_state->operations;
    const int count = int(ops.size());
    std::vector<bool> chosen(size_t(count) + 2, false);
    const size_t firstSync = ops.find('S');
    for (int n = 1; n <= count && (firstSync == std::string::npos || n <= int(firstSync) + 1); ++n) {
        chosen[size_t(n)] = true;
    }
    for (int i = 0; i < count; ++i) {
        if (ops[size_t(i)] == 'S') {
            for (int n = i; n <= i + 2; ++n) {  // n counts from 1: i is the write before, i + 1 the sync
                if (n >= 1 && n <= count) {
                    chosen[size_t(n)] = true;
                }
            }
        }
    }
    std::vector<int> points;
    for (int n = 1; n <= count; ++n) {
        if (chosen[size_t(n)]) {
            points.push_back(n);
        }
    }
    return points;
}

int FailingStorage::Failures() const
{
    return g_state->failures;
}

void FailingStorage::ExemptFromFileSizeLimit()
{
    g_state->exempt = true;
}

void FailingStorage::ForEachFailure(const std::function<void()>& prepare, const std::function<void()>& run,
                                    const std::function<void()>& check)
{
    const int writes = Count();
    const std::vector<int> points = FailurePoints();
    for (const int code : {SQLITE_FULL, SQLITE_IOERR}) {
        for (const int n : points) {
            SCOPED_TRACE(testing::Message() << (code == SQLITE_FULL ? "full disk" : "I/O error") << " at write or sync "
                                            << n << " of " << writes);
            prepare();
            FailAt(n, code);
            run();
            Disarm();
            check();
        }
    }
}

bool SeedUsers(const QString& path, const QString& prefix, int count)
{
    SqliteDb db;
    if (!db.Open(path) || !db.Begin()) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        if (!db.Exec(QStringLiteral("INSERT INTO user_tbl(issue_status,user_auto,kav_username,key_status,user_data) "
                                    "VALUES(99,:a,:n,2,(SELECT user_data FROM user_tbl WHERE user_data IS NOT NULL "
                                    "LIMIT 1))"),
                     SqlParams()
                         .Int(":a", 100000 + i)
                         .Text(":n", prefix + QStringLiteral("%1z").arg(i, 4, 10, QLatin1Char('0'))))) {
            return false;
        }
    }
    return db.Commit();
}

bool DatabaseIntact(const QString& path)
{
    SqliteDb db;
    if (!db.Open(path)) {
        return false;
    }
    SqlStatementRef check = db.Query(QStringLiteral("PRAGMA integrity_check"));
    return check && check->Next() == SqliteStatement::Step::Row && check->Text(0) == QStringLiteral("ok");
}

}  // namespace kav::test
