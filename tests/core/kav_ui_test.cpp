#include "core/ui/kav_ui.h"

#include "core/result/kav_message_box.h"
#include "core/state/kav_global.h"
#include "core/ui_qt/qt_ui_service.h"

#include <gtest/gtest.h>

namespace kav {
namespace {

TEST(RecordingUiService, RecordsMessagesAndAnswersFromScriptThenDefaults)
{
    ScopedRecordingUi ui;
    ui.service.PushAnswer(MsgNo);
    EXPECT_EQ(ShowMessageBox("Kav Keydesk", "q1", MsgIcon::Information, MsgYes | MsgNo), MsgNo);
    EXPECT_EQ(ShowMessageBox("Kav Keydesk", "q2", MsgIcon::Warning, MsgOk | MsgCancel, MsgCancel), MsgCancel);
    EXPECT_EQ(ShowMessageBox("Kav Keydesk", "q3", MsgIcon::Warning, MsgYes | MsgNo), MsgYes);
    ASSERT_EQ(ui.service.MessageTexts(), QStringList({"q1", "q2", "q3"}));
    EXPECT_EQ(ui.service.Messages()[1].icon, MsgIcon::Warning);
}

}  // namespace
}  // namespace kav

namespace kav {
namespace {

TEST(ShowFolder, SaysSoWhenNoFileManagerOpensTheFolder)
{
    struct Case {
        bool opens;
        bool viaGlobal;  // OpenFolderInExplorer, the programs' road
    } cases[] = {{true, false}, {false, false}, {false, true}};
    for (const Case& c : cases) {
        ScopedRecordingUi ui;
        ui.service.SetOpenFolderResult(c.opens);
        if (c.viaGlobal) {
            OpenFolderInExplorer("/data/DB Files");
        } else {
            ShowFolder("Kav DB Converter", "/data/DB Files");
        }
        ASSERT_EQ(ui.service.Events().front().kind, RecordingUiService::Event::Folder);
        EXPECT_EQ(ui.service.Events().front().path, "/data/DB Files");
        if (c.opens) {
            EXPECT_TRUE(ui.service.Messages().empty());
            continue;
        }
        ASSERT_EQ(ui.service.Messages().size(), 1u);
        EXPECT_EQ(ui.service.Messages()[0].text, "フォルダを表示できませんでした。\r\n\r\n/data/DB Files");
        EXPECT_EQ(ui.service.Messages()[0].icon, MsgIcon::Error);
        EXPECT_EQ(ui.service.Messages()[0].title, c.viaGlobal ? ProgramTitle() : QString("Kav DB Converter"));
    }
}

TEST(QtUiService, AFolderThatIsGoneCannotBeOpened)
{
    QtUiService service;
    EXPECT_FALSE(service.OpenFolder("/nonexistent/kav-keydesk-folder"));
}

}  // namespace
}  // namespace kav
