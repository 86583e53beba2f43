#include "core/state/kav_global.h"

#include "core/result/kav_message_box.h"
#include "platform/registry.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace kav {
namespace {

using platform::Registry;
using platform::RegistryKey;

void MakeKey(const QString& path)
{
    RegistryKey key;
    ASSERT_TRUE(Registry().CreateKey(path, platform::kKeyWrite, &key));
}

void SetDword(const QString& path, const QString& name, quint32 value)
{
    RegistryKey key;
    ASSERT_TRUE(Registry().CreateKey(path, platform::kKeyWrite, &key));
    ASSERT_TRUE(key.WriteDword(name, value));
}

const char kDoorwise[] = "SOFTWARE\\Tavrenne\\Kav Doorwise";
const char kDoorwiseOptions[] = "SOFTWARE\\Tavrenne\\Kav Doorwise\\Options";
const char kKeydeskOptions[] = "SOFTWARE\\Tavrenne\\Kav Keydesk\\Options";
const char kLocksDesktop[] = "認証キーが抜かれた時にＰＣ操作をロックする環境では使用できません。";
const char kEndsSession[] = "認証キーが抜かれた時にユーザー切り替え／セッションを切断する環境では使用できません。";
const char kNoSettings[] =
    "Kav Keydeskの設定情報が存在しません。アプリケーションを再インストールして情報を取得してください。";

struct StartupCase {
    const char* name;
    std::optional<quint32> notLockDesktop;  // nullopt: value missing
    std::optional<quint32> lockMode;
    bool doorwiseKey;
    bool keydeskOptions;
    const char* error;  // nullptr: starts
};

class StartupEnvironmentTest : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupEnvironmentTest, RefusesOnlyTheLockingEnvironments)
{
    const StartupCase& c = GetParam();
    test::TempWorld world;
    ScopedRecordingUi ui;
    if (c.doorwiseKey) {
        MakeKey(kDoorwise);
    }
    if (c.notLockDesktop) {
        SetDword(kDoorwise, "CurrentUserNotLockDesktop", *c.notLockDesktop);
    }
    if (c.lockMode) {
        SetDword(kDoorwiseOptions, "LockMode", *c.lockMode);
    }
    if (c.keydeskOptions) {
        MakeKey(kKeydeskOptions);
    }
    EXPECT_EQ(CheckStartupEnvironment(), c.error == nullptr);
    if (c.error == nullptr) {
        EXPECT_TRUE(ui.service.Messages().empty());
    } else {
        ASSERT_EQ(ui.service.Messages().size(), 1u);
        const MessageRequest m = ui.service.Messages().front();
        EXPECT_EQ(m.text, QString::fromUtf8(c.error));
        EXPECT_EQ(m.title, "Kav Keydesk");
        EXPECT_EQ(m.icon, MsgIcon::Error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupEnvironmentTest,
    ::testing::Values(StartupCase{"NoDoorwise", std::nullopt, std::nullopt, false, true, nullptr},
                      StartupCase{"ValueMissing", std::nullopt, std::nullopt, true, true, nullptr},
                      StartupCase{"LocksDesktop", 0u, std::nullopt, true, true, kLocksDesktop},
                      StartupCase{"LocksDesktopEvenWithLockMode", 0u, 4u, true, true, kLocksDesktop},
                      StartupCase{"EndsSession", 1u, 4u, true, true, kEndsSession},
                      StartupCase{"MissingValueEndsSession", std::nullopt, 4u, true, true, kEndsSession},
                      StartupCase{"OtherLockMode", 1u, 3u, true, true, nullptr},
                      StartupCase{"ModeTwoIgnoresLockMode", 2u, 4u, true, true, nullptr},
                      StartupCase{"ModeFourValue", 4u, std::nullopt, true, true, kEndsSession},
                      StartupCase{"NoKeydeskOptions", 1u, std::nullopt, true, false, kNoSettings},
                      StartupCase{"NothingAtAll", std::nullopt, std::nullopt, false, false, kNoSettings}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

TEST(StartupEnvironmentTest, KeydeskKeyWithoutOptionsIsRefused)
{
    test::TempWorld world;
    ScopedRecordingUi ui;
    MakeKey("SOFTWARE\\Tavrenne\\Kav Keydesk");
    EXPECT_FALSE(CheckStartupEnvironment());
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{QString::fromUtf8(kNoSettings)});
}

TEST(GlobalTest, OsVersionAndRegistryAccess)
{
    gIsWow64 = true;
    EXPECT_EQ(RegReadAccess(), 0x20019u | 0x200u);
    DetectOsVersion();
    EXPECT_FALSE(gIsWow64);
    EXPECT_EQ(RegReadAccess(), 0x20019u);
    EXPECT_EQ(RegWriteAccess(), 0x2001Fu);
}

TEST(GlobalTest, ActiveFormIsForgottenWhenItGoes)
{
    auto form = std::make_unique<QObject>();
    SetActiveForm(form.get(), 42);
    EXPECT_EQ(gActiveForm, form.get());
    EXPECT_EQ(gActiveFormHandle, 42u);
    form.reset();
    EXPECT_EQ(gActiveForm, nullptr);
    SetActiveForm(nullptr, 0);
}

TEST(MessageBoxTest, FolderIsShownOnlyOnYes)
{
    ScopedRecordingUi ui;
    ui.service.PushAnswer(MsgNo);
    OfferToShowFolder(kKeydeskTitle, "/tmp/out");
    ui.service.PushAnswer(MsgYes);
    OfferToShowFolder(kKeydeskTitle, "/tmp/out");
    const auto& events = ui.service.Events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].message.text, QString::fromUtf8("ファイルの場所を表示しますか？"));
    EXPECT_EQ(events[0].message.icon, MsgIcon::Information);
    EXPECT_EQ(events[0].message.buttons, unsigned(MsgYes | MsgNo));
    EXPECT_EQ(events[2].kind, RecordingUiService::Event::Folder);
    EXPECT_EQ(events[2].path, "/tmp/out");
}

TEST(MessageBoxTest, IconsAndButtonsOfEachKind)
{
    ScopedRecordingUi ui;
    ShowError(kDbConverterTitle, "e");
    ShowInfo(kFixToolTitle, "i");
    ui.service.PushAnswer(MsgCancel);
    EXPECT_FALSE(AskOkCancel(kKeydeskTitle, "c"));
    const auto messages = ui.service.Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].title, "Kav DB Converter");
    EXPECT_EQ(messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(messages[1].title, "Keydesk Fix Tool");
    EXPECT_EQ(messages[1].icon, MsgIcon::Information);
    EXPECT_EQ(messages[2].icon, MsgIcon::Warning);
    EXPECT_EQ(messages[2].buttons, unsigned(MsgOk | MsgCancel));
}

}  // namespace
}  // namespace kav
