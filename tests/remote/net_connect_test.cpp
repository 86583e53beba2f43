#include "remote/thread_net_connect.h"

#include <gtest/gtest.h>
#include <QThread>

#include "core/ui/kav_ui.h"
#include "tests/card/card_sim_fixture.h"
#include "tests/remote/fake_share_folder.h"

namespace kav::test {
namespace {

TEST(NetErrorText, TextPathAndStatusLine)
{
    EXPECT_EQ(NetErrorText(1219, true, "\\\\srv\\share"),
              "確認先フォルダへの接続中にエラーが発生しました。\r\n\\\\srv\\share\r\n[Status = 1219]");
    EXPECT_EQ(NetErrorText(86, true, "p"),
              "パスワードが間違っているため確認先フォルダへアクセスできませんでした。\r\np\r\n[Status = 86]");
    EXPECT_TRUE(NetErrorText(1326, true, "p").startsWith("確認先フォルダへの認証に失敗しました。"));
    EXPECT_TRUE(NetErrorText(2250, false, "p").startsWith("この確認先フォルダからは既に切断されています。"));
    EXPECT_TRUE(NetErrorText(5, false, "p").startsWith("確認先フォルダからの切断に失敗しました。"));
}

// A share whose connection takes its time.
class SlowFolder : public FakeShareFolder {
public:
    uint32_t Connect(const QString& user, const QString& password) override
    {
        QThread::msleep(300);
        return FakeShareFolder::Connect(user, password);
    }
};

TEST(ConnectCheckFolder, ConnectsOnTheWorkerAndReportsFailuresOnce)
{
    TestCardProgress progress;
    ScopedRecordingUi ui;
    auto folder = std::make_shared<FakeShareFolder>();
    EXPECT_EQ(ConnectCheckFolder(folder, "user", "secret", "\\\\srv\\share"), 0);
    EXPECT_EQ(folder->connectedWith, std::make_pair(QString("user"), QString("secret")));
    EXPECT_TRUE(ui.service.MessageTexts().isEmpty());

    folder->connectStatus = 1326;
    EXPECT_EQ(ConnectCheckFolder(folder, "user", "wrong", "\\\\srv\\share"), 9);
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{NetErrorText(1326, true, "\\\\srv\\share")});

    folder->disconnectStatus = 2250;
    DisconnectCheckFolder(*folder, "\\\\srv\\share");
    EXPECT_EQ(ui.service.MessageTexts().last(), NetErrorText(2250, false, "\\\\srv\\share"));
}

TEST(ConnectCheckFolder, AConnectionThatTakesTooLongFailsAndEndsOnItsOwn)
{
    TestCardProgress progress;
    ScopedRecordingUi ui;
    auto folder = std::make_shared<SlowFolder>();
    EXPECT_EQ(ConnectCheckFolder(folder, "user", "secret", "p", std::chrono::milliseconds(20)), 9);
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{NetErrorText(121, true, "p")});
    EXPECT_GT(progress.pumps, 0) << "the window was kept alive meanwhile";
}

}  // namespace
}  // namespace kav::test
