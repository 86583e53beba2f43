#include "core/ui/kav_ui.h"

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
