#pragma once
// A database on the simulated QDV with users whose logon areas are issued,
// the card libraries of the logon-side files bound, and the UI answered by
// the test.

#include "core/ui/kav_ui.h"
#include "tests/users/users_db_fixture.h"

#include <QString>

namespace kav::test {

class LogonDbTest : public UsersDbTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A user whose logon area (domain "DOM", full name "Taro Yamada") is on
    // the card: issue state 10.
    void IssueUser(const QString& name, const QString& logonUser, const QString& comment = QString());
    // The database's logon format ("40" or "50").
    static void SetLogonFormat(const char* format);

    ScopedRecordingUi m_ui;
};

}  // namespace kav::test
