// The remote parameters dialog: its checks, what it shows from the settings,
// and StartRemoteForm with and without the user's card serial.
#include "card/qdv/kav_remote_id.h"
#include "card/remote_file/kav_remote_params.h"
#include "card/ui/remote_form.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "tests/app/desk_fixture.h"
#include "tests/app/gui_support.h"
#include "tests/support/packed_field.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

namespace kav::test {
namespace {

const QDate kToday(2030, 6, 1);

TEST(RemoteParams, ChecksInOrder)
{
    struct Case {
        const char* key;
        const char* password;
        QDate start;
        const char* days;
        const char* message;
        const char* focus;
    };
    const Case cases[] = {
        {"0123456789ABCDEF", "", kToday, "7", "", ""},
        {"   ", "", kToday, "7", "リモート更新キーを入力してください。", ""},
        {"0123456789ABCDE", "", kToday, "7", "リモート更新キーは16文字入力してください。", ""},
        {"０123456789ABCDEF", "", kToday, "7", "全角文字は使用できません。", ""},
        {"0123456789ABCDEF", "ぱす", kToday, "7", "全角文字は使用できません。", "Ed_Pass"},
        {"0123456789ABCDEF", "", kToday.addDays(-1), "7", "有効な日付を入力してください。", "DTPicker_Start"},
        {"0123456789ABCDEF", "", kToday, "0", "有効な日数を入力してください。", "Ed_LimitDays"},
        {"0123456789ABCDEF", "", kToday, "", "有効な日数を入力してください。", "Ed_LimitDays"},
    };
    for (const Case& c : cases) {
        RemoteParamsInput in{c.key, c.password, c.start, c.days, kToday};
        AcceptedRemoteParams params;
        const RemoteCheck check = RemoteInputCheck(in, params);
        EXPECT_EQ(check.message, QString::fromUtf8(c.message)) << c.key;
        EXPECT_EQ(check.focus, QString::fromUtf8(c.focus)) << c.key;
        if (check.ok) {
            EXPECT_STREQ(params.startDate, "20300601");
            EXPECT_STREQ(params.days, "7");
        }
    }
    EXPECT_EQ(RemoteStartDateShown(20010101, kToday), kToday);
    EXPECT_EQ(RemoteStartDateShown(20300605, kToday), QDate(2030, 6, 5));
    EXPECT_EQ(RemoteStartDateShown(0, kToday), kToday);
    EXPECT_EQ(RemoteDaysShown(0), "7");
    EXPECT_EQ(RemoteDaysShown(10000), "7");
    EXPECT_EQ(RemoteDaysShown(30), "30");
}

class RemoteFormTest : public DeskTest {
protected:
    void SetUp() override
    {
        App();
        DeskTest::SetUp();
        m_form = std::make_unique<TFormRemote>();
        m_form->SetToday([] { return kToday; });
    }
    void TearDown() override
    {
        m_form.reset();
        DeskTest::TearDown();
    }
    std::unique_ptr<TFormRemote> m_form;
};

TEST_F(RemoteFormTest, UserWithACardSeesItsKey)
{
    char id[17] = {};
    std::strcpy(id, "0123456789ABCDEF");
    QString key;
    QString error;
    ASSERT_TRUE(CipherRemoteId(id, key, error)) << error.toStdString();
    WhenModal([&key](QWidget* modal) {
        auto* field = modal->findChild<QLineEdit*>("Ed_RemoteKey");
        EXPECT_FALSE(field->isEnabled());
        EXPECT_EQ(field->text(), key);
        modal->findChild<QLineEdit*>("Ed_LimitDays")->setText("30");
        modal->findChild<QPushButton*>("Btn_OK")->click();
    });
    ASSERT_TRUE(m_form->StartRemoteForm(id, error)) << error.toStdString();
    EXPECT_STREQ(id, "0123456789ABCDEF");
    EXPECT_EQ(QString::fromLatin1(gRemoteKey), key);
    EXPECT_STREQ(gRemoteDays, "30");
    EXPECT_STREQ(gRemoteStartDate, "20300601");
    EXPECT_EQ(test::ByValue(gSettings.stored.remoteDays), 30);
}

TEST_F(RemoteFormTest, TypedKeyOfAnotherUsersCardIsRefused)
{
    AddUser("bob", "0123456789ABCDEF");
    QString key;
    QString error;
    ASSERT_TRUE(CipherRemoteId("0123456789ABCDEF", key, error));
    gSettings.stored.remoteDays = 5;
    // The buffers of an earlier run.
    std::strcpy(gRemoteKey, "KEY-OF-LAST-RUN!");
    std::strcpy(gRemotePassword, "lastpass");
    std::strcpy(gRemoteStartDate, "20300101");
    std::strcpy(gRemoteDays, "9");
    WhenModal([this, &key](QWidget* modal) {
        modal->findChild<QLineEdit*>("Ed_RemoteKey")->setText(key);
        modal->findChild<QPushButton*>("Btn_OK")->click();
        EXPECT_TRUE(modal->isVisible());
        ASSERT_EQ(m_ui.service.MessageTexts().size(), 1);
        EXPECT_TRUE(m_ui.service.MessageTexts()[0].startsWith("Kavユーザー名「bob」で既に"));
        modal->findChild<QLineEdit*>("Ed_RemoteKey")->setText("XYZ");
        modal->findChild<QPushButton*>("Btn_Cancel")->click();
    });
    char id[17] = {};
    EXPECT_FALSE(m_form->StartRemoteForm(id, error));
    EXPECT_EQ(error, "中止しました。");
    EXPECT_EQ(test::ByValue(gSettings.stored.remoteDays), 5);  // cancelling keeps the stored values
    // ... and the buffers: the checked values of the refused key never reach them.
    EXPECT_STREQ(gRemoteKey, "KEY-OF-LAST-RUN!");
    EXPECT_STREQ(gRemotePassword, "lastpass");
    EXPECT_STREQ(gRemoteStartDate, "20300101");
    EXPECT_STREQ(gRemoteDays, "9");
}

}  // namespace
}  // namespace kav::test
