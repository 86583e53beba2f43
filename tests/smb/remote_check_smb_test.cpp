// The remote status check over a check folder on a real Samba share: the
// status file the user's PC left in the share confirms the pending row and
// goes; a refused connection shows its text and changes nothing.
#include <gtest/gtest.h>
#include <QDir>

#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_connection.h"
#include "core/state/named_codes.h"
#include "core/ui/kav_ui.h"
#include "platform/smb/smb_share_folder.h"
#include "remote/thread_net_connect.h"
#include "tests/remote/remote_check_fixture.h"
#include "tests/support/hang_guard.h"
#include "tests/smb/samba_server.h"

namespace kav::test {
namespace {

// The share folder of the run, noting whether the database batch was still
// open whenever a file is deleted.
class WatchedFolder : public platform::ShareFolder {
public:
    explicit WatchedFolder(std::unique_ptr<platform::ShareFolder> folder) : m_folder(std::move(folder)) {}
    QString Path() const override { return m_folder->Path(); }
    uint32_t Connect(const QString& user, const QString& password) override
    {
        return m_folder->Connect(user, password);
    }
    uint32_t List(std::vector<platform::ShareEntry>& entries) override { return m_folder->List(entries); }
    uint32_t Read(const QString& name, qint64 maxSize, QByteArray& data) override
    {
        return m_folder->Read(name, maxSize, data);
    }
    uint32_t Remove(const QString& name) override
    {
        batchOpenAtRemove.push_back(InBatchMode());
        return m_folder->Remove(name);
    }
    uint32_t Rename(const QString& from, const QString& to) override { return m_folder->Rename(from, to); }
    uint32_t Disconnect() override { return m_folder->Disconnect(); }

    std::vector<bool> batchOpenAtRemove;

private:
    std::unique_ptr<platform::ShareFolder> m_folder;
};

class RemoteCheckSmbTest : public RemoteCheckTest {
protected:
    static void SetUpTestSuite() { BeginSmbSuite(); }
    static void TearDownTestSuite() { EndSmbSuite(); }
    void SetUp() override
    {
        RemoteCheckTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        KAV_USE_SAMBA_SERVER(m_server);
        m_shareChecks = m_server->FreshFolder(QStringLiteral("checks"));
        // The check folder as the settings hold it, reached through the share layer.
        m_settings.folderMode = kRemoteModeShare;
        m_settings.path = m_server->UncPath(QStringLiteral("\\checks"));
        m_settings.credentials = {m_server->User(), m_server->Password()};
    }

    // The user's PC applies the update and leaves its status file in the share.
    void ApplyIntoShare()
    {
        const QString file = IssueRemote();
        const KavsimRun applied = Apply(file, {"--status-dir", m_shareChecks});
        ASSERT_EQ(applied.exitCode, 0) << applied.err.toStdString();
        ASSERT_EQ(ShareFiles().size(), 1);
    }
    QStringList ShareFiles() const { return QDir(m_shareChecks).entryList(QDir::Files); }

    HangGuard m_guard{std::chrono::seconds(240), "an SMB status-check test"};
    SambaServer* m_server = nullptr;
    QString m_shareChecks;
};

TEST_F(RemoteCheckSmbTest, TheStatusFileInTheShareConfirmsTheUserAndGoes)
{
    ScopedRecordingUi ui;
    ApplyIntoShare();
    // The folder the share layer makes for the stored path: the SMB backend.
    std::shared_ptr<WatchedFolder> watched;
    m_settings.makeFolder = [&watched](const QString& path) {
        std::unique_ptr<platform::ShareFolder> folder = platform::MakeShareFolder(path);
        EXPECT_NE(dynamic_cast<platform::SmbShareFolder*>(folder.get()), nullptr);
        watched = std::make_shared<WatchedFolder>(std::move(folder));
        return watched;
    };
    List();
    const RemoteRunResult run = RunCheck();
    ASSERT_NE(watched, nullptr);
    EXPECT_EQ(watched->batchOpenAtRemove, std::vector<bool>{false}) << "deleted after the commit";
    EXPECT_FALSE(run.failed) << run.errors.join('\n').toStdString();
    for (const QString& text : ui.service.MessageTexts()) {
        // The fixture's database has no history log; nothing else may be reported.
        EXPECT_EQ(text, HistoryWriteFailedText());
    }
    EXPECT_EQ(m_list.Get(0).FDataStatus, remote_text::kDone);
    EXPECT_EQ(m_view.progress, "1件 チェックしました。");
    EXPECT_EQ(IssueState(), issue_state::kIssued);
    EXPECT_TRUE(ShareFiles().isEmpty()) << "deleted once the outcome was stored";
}

TEST_F(RemoteCheckSmbTest, AWrongPasswordOrAnUnknownShareShowsItsTextAndChangesNoRow)
{
    ScopedRecordingUi ui;
    ApplyIntoShare();
    struct Case {
        const char* what;
        QString path;
        QString password;
        uint32_t status;
    } const cases[] = {
        {"wrong password", m_settings.path, QStringLiteral("wrong"), platform::share_status::kLogonFailure},
        {"unknown share", QStringLiteral("\\\\127.0.0.1:%1\\nosuch\\checks").arg(m_server->Port()),
         m_server->Password(), platform::share_status::kBadNetName},
    };
    for (const Case& c : cases) {
        m_settings.path = c.path;
        m_settings.credentials.password = c.password;
        List();
        ui.service.Clear();
        const RemoteRunResult run = RunCheck();
        EXPECT_TRUE(run.failed) << c.what;
        EXPECT_EQ(ui.service.MessageTexts(), QStringList{NetErrorText(c.status, true, c.path)}) << c.what;
        EXPECT_NE(m_list.Get(0).FDataStatus, remote_text::kDone) << c.what;
        EXPECT_EQ(IssueState(), issue_state::kPending) << c.what;
        EXPECT_EQ(ShareFiles().size(), 1) << c.what;
    }
}

}  // namespace
}  // namespace kav::test
