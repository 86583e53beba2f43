#include "tests/remote/logon_fixture.h"

#include "core/binding/kav_lib.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "tests/support/gui_app.h"

#include <cstring>

namespace kav::test {

void LogonDbTest::SetUp()
{
    GuiApp();
    UsersDbTest::SetUp();
    ASSERT_TRUE(LoadKavDll(QStringLiteral("KAVVUDGR.DLL")));
    SetLogonFormat("40");
    gEmgPasswordMultiDate = false;
    gSettings = TKavSettings{};
    gCompletionText = QStringLiteral("ログオンユーザー登録ファイルを作成しました。");
}

void LogonDbTest::TearDown()
{
    FreeKavDll(QStringLiteral("KAVVUDGR.DLL"));
    SetLogonFormat("40");
    gEmgPasswordMultiDate = false;
    gCompletionText.clear();
    UsersDbTest::TearDown();
}

void LogonDbTest::IssueUser(const QString& name, const QString& logonUser, const QString& comment)
{
    UserData data;
    data.serial = QStringLiteral("SER-") + name.toUpper();
    data.logonUser = logonUser;
    data.comment = comment;
    ASSERT_EQ(RegisterUser(name, data), 0) << m_message.toStdString();
    ASSERT_EQ(FirstIssue(name, data), 0) << m_message.toStdString();
}

void LogonDbTest::SetLogonFormat(const char* format)
{
    std::memset(gDBVersion.version_data.logonFormat, 0, sizeof gDBVersion.version_data.logonFormat);
    std::memcpy(gDBVersion.version_data.logonFormat, format, 2);
}

}  // namespace kav::test
