#pragma once
// A full disk for one step: the step runs in a forked child whose writes past
// a number of bytes of any file fail (EFBIG, SIGXFSZ ignored), as writes to a
// full file system fail with ENOSPC. Needs no root and no small file system.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace kav::test {

// The step's result, as the child's exit status; the child leaves whatever
// the step left on disk and nothing else of the parent's state changes.
inline bool WithFileSizeLimit(rlim_t limit, const std::function<bool()>& step)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit bound{};
        ::getrlimit(RLIMIT_FSIZE, &bound);
        bound.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &bound);
        ::_exit(step() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Lifts the limit again inside the child, for a step whose rest should fit.
inline void LiftFileSizeLimit()
{
    rlimit bound{};
    ::getrlimit(RLIMIT_FSIZE, &bound);
    bound.rlim_cur = bound.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &bound);
}

}  // namespace kav::test
