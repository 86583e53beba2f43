/*
 * Checks the host queries against the running test process: its folder must exist and match its
 * program's path, and both names must be non-empty.
 */
#include "platform/host_info.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace kav::platform {
namespace {

TEST(HostInfo, ProgramFolderHoldsTheRunningTest)
{
    const QString folder = ProgramFolder();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(QFileInfo(ProgramPath()).absolutePath(), folder);
    EXPECT_FALSE(CurrentUserName().isEmpty());
    EXPECT_FALSE(ComputerName().isEmpty());
}

}  // namespace
}  // namespace kav::platform
