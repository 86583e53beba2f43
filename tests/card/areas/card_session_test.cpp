#include "card/areas/kav_area_common.h"
#include "card/areas/kav_area_password_check.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_card_progress.h"
#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/areas/kav_key_ext.h"
#include "card/areas/kav_key_logon.h"
#include "card/areas/kav_key_std.h"
#include "card/records/kav_record_builders.h"
#include "core/state/kav_global.h"
#include "core/binding/kav_lib.h"
#include "core/ui/kav_ui.h"
#include "devices/kav_sim_control.h"
#include "tests/card/card_sim_fixture.h"

#include <cstring>

namespace kav::test {
namespace {

using RecordingProgress = TestCardProgress;

using CardSessionTest = CardSimTest;

TEST_F(CardSessionTest, OpenKeyAsksForTheCardUntilCancelled)
{
    CloseKey();
    ASSERT_EQ(KavSimRemoveCard(), KAV_SIM_OK);
    ClearJournal();
    ScopedRecordingUi ui;
    ui.service.PushAnswer(MsgOk);
    ui.service.PushAnswer(MsgCancel);
    QString message;
    EXPECT_FALSE(OpenKey(message));
    EXPECT_EQ(message, "中止しました。");
    EXPECT_EQ(gCardOpen, 0);
    ASSERT_EQ(ui.service.Messages().size(), 2u);
    const MessageRequest prompt = ui.service.Messages()[0];
    EXPECT_EQ(prompt.title, "Kav Keydesk");
    EXPECT_EQ(prompt.text, "認証キーをセットしてください。");
    EXPECT_EQ(prompt.icon, MsgIcon::Information);
    EXPECT_EQ(prompt.buttons, unsigned(MsgOk | MsgCancel));
    EXPECT_EQ(JournalProcedures(), (QStringList{"KavIcOpen", "KavIcOpen"}));
}

TEST_F(CardSessionTest, OpenKeyGoesOnOnceTheCardIsInAndKeepsAnOpenSession)
{
    CloseKey();
    ClearJournal();
    Inject("KavIcOpen", 1, "9920");
    ScopedRecordingUi ui;
    QString message;
    ASSERT_TRUE(OpenKey(message)) << message.toStdString();
    EXPECT_EQ(gCardOpen, 1);
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{"認証キーをセットしてください。"});
    EXPECT_TRUE(OpenKey(message));  // already open: no call
    EXPECT_EQ(JournalProcedures(), (QStringList{"KavIcOpen", "KavIcOpen"}));
}

TEST_F(CardSessionTest, ACloseThatFailedDoesNotKeepTheNextOpenOut)
{
    // The failed close leaves the library's session open; the next opening
    // closes it and opens again, once.
    Inject("KavIcClose", 1, "6581");
    CloseKey();
    ClearJournal();
    ScopedRecordingUi ui;
    QString message;
    ASSERT_TRUE(OpenKey(message)) << message.toStdString();
    EXPECT_EQ(JournalProcedures(), (QStringList{"KavIcOpen", "KavIcClose", "KavIcOpen"}));
    // A session that stays open is reported, not closed in a loop.
    Inject("KavIcClose", 1, "6581");
    CloseKey();
    Inject("KavIcClose", 1, "6581");
    EXPECT_FALSE(OpenKey(message));
    EXPECT_TRUE(message.startsWith("認証キーがクローズされていません。")) << message.toStdString();
    EXPECT_EQ(gCardOpen, 0);
    // The library's session goes, for the tests after this one.
    EXPECT_TRUE(OpenKey(message)) << message.toStdString();
    CloseKey();
}

TEST_F(CardSessionTest, OpenKeyReportsOtherStatusesWithoutAsking)
{
    CloseKey();
    Inject("KavIcOpen", 1, "0100");
    ScopedRecordingUi ui;
    QString message;
    EXPECT_FALSE(OpenKey(message));
    EXPECT_TRUE(message.startsWith("他のアプリケーションがDLLを使用中です。"));
    EXPECT_TRUE(message.endsWith("[ IC : 0100 : 0 ]"));
    EXPECT_TRUE(ui.service.Messages().empty());
}

TEST_F(CardSessionTest, DfInf1KindsAndFailure)
{
    struct Case {
        char kind;
        uint16_t cardKind;
    } const cases[] = {{'N', 1}, {'B', 2}, {'X', 999}};
    for (const Case& c : cases) {
        uint8_t block[16] = {};
        block[0] = uint8_t(c.kind);
        block[1] = 1;
        block[12] = 0x21;
        ASSERT_TRUE(CallKwt(proc::KavIcWriteFormatInfo, block).ok);
        QString message;
        ASSERT_EQ(ReadMvqDfInf1(message), 0) << message.toStdString();
        EXPECT_EQ(gCardKind, c.cardKind);
        if (c.cardKind == 999) {
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&gDfInf1), 16), "F" + QByteArray(15, '\0'));
        } else {
            EXPECT_EQ(gDfInf1.cardKind, uint8_t(c.kind));
            EXPECT_EQ(gDfInf1.issuedBits, 0x21);
        }
    }
    Inject("KavIcReadDfInf1MVQ", 1, "1234");
    QString message;
    EXPECT_EQ(ReadMvqDfInf1(message), 9);
    EXPECT_TRUE(message.endsWith(": f060001 ]")) << message.toStdString();
}

TEST_F(CardSessionTest, AllAreaPasswordsStopAtTheFirstRefusal)
{
    RecordingProgress progress;
    int shown = 0;
    const auto show = [&shown] { ++shown; };
    const uint32_t none[kAreaCount] = {2015, 0, 0, 0, 2015, 0, 0, 0, 0};
    EXPECT_EQ(CheckAllAreaPasswords(none, IssueHead(), show), 0u);
    EXPECT_EQ(progress.texts, QStringList{QString()});
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(JournalProcedures().isEmpty());

    // std2 is blank (factory password) and passes; the logon check is refused.
    const uint32_t commands[kAreaCount] = {0, 1001, 0, 0, 1001, 1001, 0, 0, 0};
    const TKavAreaPassHead head = MakePassHead("QX-PR-MT", kIssuer, kOwner);
    Inject("KavIcWnxCheckPassword", 1, "63C3");
    EXPECT_EQ(CheckAllAreaPasswords(commands, head, show), 0x263C3u);
    EXPECT_EQ(gAreaResults[1 + AreaLogon], (TKavResult{kKindCard, 0x63C3, 0x0D032002}));
    EXPECT_EQ(gAreaResults[1 + AreaStd2], TKavResult{});
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(gPwCheckMode, 0);
    EXPECT_EQ(progress.texts.mid(1), (QStringList{"標準エリア2 : パスワードチェック中...",
                                                  "ログオンエリア : パスワードチェック中...", QString()}));
    EXPECT_EQ(JournalProcedures(), (QStringList{"KavIcCheckPassword", "KavIcWnxCheckPassword"}));
}

}  // namespace
}  // namespace kav::test
