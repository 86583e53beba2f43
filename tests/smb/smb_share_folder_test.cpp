#include "platform/smb/smb_share_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/ui/kav_ui.h"
#include "remote/remote_status_file.h"
#include "remote/thread_net_connect.h"
#include "tests/card/card_sim_fixture.h"
#include "tests/support/hang_guard.h"
#include "tests/smb/samba_server.h"
#include "tests/support/test_support.h"

namespace kav::test {
namespace {

using platform::ShareEntry;
using platform::ShareFolder;
using platform::SmbShareFolder;
namespace status = platform::share_status;

// One server for the suite: starting smbd takes a while.
class SmbShareTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BeginSmbSuite(); }
    static void TearDownTestSuite() { EndSmbSuite(); }
    void SetUp() override
    {
        KAV_USE_SAMBA_SERVER(s_server);
        s_server->FreshFolder(QStringLiteral("checks"));
    }
    static void Put(const QString& relative, const QByteArray& data)
    {
        QFile file(s_server->ShareDir() + "/" + relative);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
    }
    static QStringList Files()
    {
        return QDir(s_server->ShareDir() + "/checks").entryList(QDir::Files, QDir::Name);
    }

    static inline SambaServer* s_server = nullptr;
    HangGuard m_guard{std::chrono::seconds(120), "an SMB test"};
    TempWorld m_world;
};

TEST(SmbPath, BothFormsBecomeOneUrlWithThePortKept)
{
    EXPECT_EQ(platform::SmbUrlOf("\\\\server\\share\\check"), "smb://server/share/check");
    EXPECT_EQ(platform::SmbUrlOf("smb://server:4455/share/a b"), "smb://server:4455/share/a%20b");
    EXPECT_EQ(platform::SmbUrlOf("\\\\server\\share"), "smb://server/share");
    EXPECT_EQ(platform::SmbUrlOf("\\\\server\\確認#1"), "smb://server/%E7%A2%BA%E8%AA%8D%231");
    EXPECT_TRUE(platform::SmbUrlOf("\\\\server").isEmpty());
    EXPECT_TRUE(platform::SmbUrlOf("smb://").isEmpty());
    SmbShareFolder noShare("\\\\server");
    EXPECT_EQ(noShare.Connect("u", "p"), status::kInvalidParameter);
}

TEST_F(SmbShareTest, StatusFileIsFoundReadAndDeletedOnlyWhenAsked)
{
    const QString name = QStringLiteral("KD-yamada-0123456789ABCDEF-20240226(20240226-20240303).log");
    StatusRecord record;
    record.flag = 0;
    QByteArray file;
    QString error;
    ASSERT_TRUE(EncipherStatusFile("yamada", record, file, error)) << error.toStdString();
    Put("checks/" + name, file);
    Put("checks/other.txt", "x");

    // A share path with a trailing delimiter picks this backend through the share layer.
    const std::unique_ptr<ShareFolder> folder = platform::MakeShareFolder(s_server->Url("/checks/"));
    ASSERT_NE(dynamic_cast<SmbShareFolder*>(folder.get()), nullptr);
    ASSERT_EQ(folder->Connect(s_server->User(), s_server->Password()), status::kOk);

    std::vector<ShareEntry> entries;
    ASSERT_EQ(folder->List(entries), status::kOk);
    ASSERT_EQ(entries.size(), 2u);

    StatusFileResult result;
    const QString prefix = StatusFilePrefix("yamada", "0123456789abcdef", "20240226");
    ASSERT_EQ(ReadStatusFile(*folder, "yamada", prefix, true, result, error), 0) << error.toStdString();
    EXPECT_EQ(result.outcome, kStatusUpdated);
    EXPECT_EQ(result.fileName, name);
    EXPECT_EQ(Files().size(), 2) << "reading leaves the file until the row is stored";

    ASSERT_TRUE(DeleteStatusFile(*folder, result.fileName, error)) << error.toStdString();
    EXPECT_EQ(Files(), QStringList{"other.txt"});
    EXPECT_FALSE(DeleteStatusFile(*folder, result.fileName, error)) << "a second deletion is reported";

    QByteArray data;
    EXPECT_EQ(folder->Read("other.txt", 10, data), status::kOk);
    EXPECT_EQ(data, "x");
    EXPECT_EQ(folder->Read("other.txt", 0, data), status::kInvalidParameter) << "larger than allowed";
    EXPECT_EQ(folder->Read("../checks/other.txt", 10, data), status::kInvalidParameter);
    EXPECT_EQ(folder->Read("gone.log", 10, data), status::kFileNotFound);

    EXPECT_EQ(folder->Disconnect(), status::kOk);
    EXPECT_EQ(folder->Disconnect(), status::kNotConnected);
    EXPECT_EQ(folder->List(entries), status::kNotConnected);
}

TEST_F(SmbShareTest, RefusedConnectionsNameTheirCauseAndTouchNothing)
{
    Put("checks/keep.log", "keep");
    struct Case {
        const char* what;
        QString path;
        QString password;
        uint32_t expected;
    } const cases[] = {
        {"wrong password", s_server->Url("/checks"), "wrong", status::kLogonFailure},
        {"unknown share", QStringLiteral("smb://127.0.0.1:%1/nosuch/checks").arg(s_server->Port()),
         s_server->Password(), status::kBadNetName},
        {"unknown folder", s_server->Url("/nosuch"), s_server->Password(), status::kBadNetName},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<ShareFolder> folder = platform::MakeShareFolder(c.path);
        EXPECT_EQ(folder->Connect(s_server->User(), c.password), c.expected) << c.what;
        std::vector<ShareEntry> entries;
        EXPECT_EQ(folder->List(entries), status::kNotConnected) << c.what;
        EXPECT_EQ(folder->Remove("keep.log"), status::kNotConnected) << c.what;
    }
    EXPECT_EQ(Files(), QStringList{"keep.log"});
}

// No server there: the connection ends with the unreachable text. A refused
// port or an unknown name ends it at once, a server that never answers by the
// share's own timeout; each before the window's wait gives up (that would show the
// timeout text, 121, instead).
TEST(SmbUnreachable, ARefusedSilentOrUnknownServerGivesTheUnreachableTextInTime)
{
    const HangGuard guard(std::chrono::seconds(120), "the unreachable-server test");
    TestCardProgress progress;
    ScopedRecordingUi ui;
    const SilentListener silent;
    ASSERT_NE(silent.Port(), 0);
    struct Case {
        const char* what;
        const char* server;
        int port;
        int shareTimeoutMs;
        std::chrono::milliseconds windowWait;
    } const cases[] = {
        {"refused port", "127.0.0.1", FreeLoopbackPort(), 120000, std::chrono::seconds(20)},
        {"silent listener", "127.0.0.1", silent.Port(), 1500, std::chrono::seconds(30)},
        {"unknown server name", "kav-no-such-host.invalid", 445, 1500, std::chrono::seconds(60)},
    };
    for (const Case& c : cases) {
        const QString path = QStringLiteral("\\\\%1:%2\\check\\checks").arg(QString::fromUtf8(c.server)).arg(c.port);
        const auto folder = std::make_shared<SmbShareFolder>(path, c.shareTimeoutMs);
        ui.service.Clear();
        EXPECT_EQ(ConnectCheckFolder(folder, "user", "secret", path, c.windowWait), 9) << c.what;
        EXPECT_EQ(ui.service.MessageTexts(), QStringList{NetErrorText(status::kBadNetPath, true, path)}) << c.what;
        std::vector<ShareEntry> entries;
        EXPECT_EQ(folder->List(entries), status::kNotConnected) << c.what;
    }
}

}  // namespace
}  // namespace kav::test
