#pragma once
// A fresh simulated device for each test: its own folder with a QDV (number
// 12345, one B administrator) and a blank card in the reader.

#include "devices/kav_card_api.h"
#include "devices/kav_sim_control.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QStringList>
#include <string>

namespace kav::test {

inline constexpr const char* kAdminId = "ZURIV001";
inline constexpr const char* kAdminPassword = "adminpw1";
inline constexpr const char* kSerial = "0123456789ABCDEF";
inline constexpr const char* kIssuer = "QX-PR-MT";
inline constexpr const char* kOwner = "QX-PR-WB";

// A status buffer of the 16-bit libraries.
struct Status {
    char text[5] = {};
    operator char*() { return text; }
    std::string str() const { return text; }
};

struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};
// Runs a program of build/bin with the test's environment.
ProgramRun RunProgram(const QString& name, const QStringList& arguments);

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Opens the session on the card in the reader.
    void Open();
    // The first issue of standard area n as the callers do it.
    void IssueStandard(int n, const char* name, const char* issuer, const char* owner);

    TempWorld world;
};

}  // namespace kav::test
