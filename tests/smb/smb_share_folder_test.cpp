#include "platform/smb/smb_share_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "remote/remote_status_file.h"
#include "tests/smb/samba_server.h"
#include "tests/support/test_support.h"

namespace kav::test {
namespace {

using platform::ShareEntry;
using platform::ShareFolder;
using platform::SmbShareFolder;
namespace status = platform::share_status;

// One server for the whole program: starting smbd takes a while.
class SmbShareTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new SambaServer;
        if (!s_server->Start(s_reason)) {
            delete s_server;
            s_server = nullptr;
        }
        platform::InstallSmbShareFolder();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
        platform::SetNetworkShareMaker({});
    }
    void SetUp() override
    {
        if (s_server == nullptr) {
            GTEST_SKIP() << "no Samba server: " << s_reason.toStdString();
        }
        QDir share(s_server->ShareDir());
        share.removeRecursively();
        share.mkpath(QStringLiteral("checks"));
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
    static inline QString s_reason;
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

}  // namespace
}  // namespace kav::test
