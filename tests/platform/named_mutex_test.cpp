/*
 * Exercises the named mutex and the lock file through real files in a temporary runtime folder, so
 * a run does not meet locks kept elsewhere. The tests cover where the lock path lies, which states
 * a holder, a rival and a probe see, and which names are refused. The last test forks a child to
 * show that a hold is seen across processes and ends with its holder.
 */
#include "platform/named_mutex.h"

#include "platform/lock_file.h"

#include <QFile>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace kav::platform {
namespace {

const QString kName = QStringLiteral("{5C0E7B1A-2D44-4F7B-9A51-3E6A0C9D1F20}");

class NamedMutexTest : public ::testing::Test {
protected:
    kav::test::TempWorld world;
    // Declared after world because its initializer calls world.Path(); members are built in
    // declaration order and destroyed in reverse.
    kav::test::ScopedEnv runtime{"XDG_RUNTIME_DIR", world.Path()};
};

TEST_F(NamedMutexTest, LivesInTheRuntimeFolder)
{
    EXPECT_EQ(NamedMutex::LockPath(kName), world.File(kName + ".lock"));
    kav::test::ScopedEnv none("XDG_RUNTIME_DIR", QString());
    EXPECT_EQ(NamedMutex::LockPath(kName), "/tmp/" + kName + ".lock");
}

TEST_F(NamedMutexTest, CreateAlreadyExistsAndProbe)
{
    EXPECT_EQ(ProbeNamedMutex(kName), MutexState::Created);  // a probe does not keep it
    {
        NamedMutex first(kName);
        EXPECT_EQ(first.State(), MutexState::Created);
        // The rival is in the same process, so exclusion must work between two objects here, not
        // just between programs.
        NamedMutex second(kName);
        EXPECT_EQ(second.State(), MutexState::AlreadyExists);
        EXPECT_EQ(ProbeNamedMutex(kName), MutexState::AlreadyExists);
        EXPECT_EQ(ProbeNamedMutex(kName + "-other"), MutexState::Created);
    }
    EXPECT_EQ(ProbeNamedMutex(kName), MutexState::Created);
}

TEST_F(NamedMutexTest, RefusesNamesThatAreNotPlainFileNames)
{
    for (const QString& bad : {QString(), QString("."), QString(".."), QString("../x"), QString("a/b")}) {
        NamedMutex m(bad);
        EXPECT_EQ(m.State(), MutexState::Failed) << bad.toStdString();
        EXPECT_FALSE(m.ErrorText().isEmpty());
    }
}

TEST_F(NamedMutexTest, ALockThatRemovesItsFileLeavesNoneAndStillExcludes)
{
    const QString path = world.File(QStringLiteral("db.lock"));
    {
        LockFile first(path, LockFile::Mode::TryOnce, LockFile::Cleanup::Remove);
        ASSERT_TRUE(first.IsLocked());
        // This temporary is gone by the end of the statement, so the exists check below also shows
        // that a refused lock leaves the holder's file in place.
        EXPECT_EQ(LockFile(path, LockFile::Mode::TryOnce, LockFile::Cleanup::Remove).GetState(),
                  LockFile::State::Busy);
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_FALSE(QFile::exists(path));
    {
        LockFile again(path, LockFile::Mode::TryOnce, LockFile::Cleanup::Remove);
        EXPECT_TRUE(again.IsLocked());
    }
    EXPECT_FALSE(QFile::exists(path));
}

// A child process takes the mutex; the parent sees it held until the child
// ends, however it ends.
TEST_F(NamedMutexTest, HeldAcrossProcessesAndReleasedWhenTheHolderDies)
{
    for (const bool crash : {false, true}) {
        int ready[2];
        int go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            NamedMutex held(kName);
            const char state = held.IsHeld() ? 'y' : 'n';
            (void)!write(ready[1], &state, 1);
            if (crash) {
                pause();  // killed by the parent
            }
            char c;
            (void)!read(go[0], &c, 1);
            // Leaves without running destructors, so the mutex is let go by the process ending,
            // and the child never tears down the fixture it shares with the parent.
            _exit(0);
        }
        char state = 0;
        // Blocks until the child has tried to take the mutex; probing earlier could find it still
        // free.
        ASSERT_EQ(read(ready[0], &state, 1), 1);
        EXPECT_EQ(state, 'y');
        EXPECT_EQ(ProbeNamedMutex(kName), MutexState::AlreadyExists);
        if (crash) {
            kill(pid, SIGKILL);
        } else {
            ASSERT_EQ(write(go[1], "x", 1), 1);
        }
        // Waits for the child to be gone before probing, since kill returns without waiting for
        // the death.
        ASSERT_EQ(waitpid(pid, nullptr, 0), pid);
        EXPECT_EQ(ProbeNamedMutex(kName), MutexState::Created) << (crash ? "after a crash" : "after exit");
        for (const int fd : {ready[0], ready[1], go[0], go[1]}) {
            close(fd);
        }
    }
}

}  // namespace
}  // namespace kav::platform
