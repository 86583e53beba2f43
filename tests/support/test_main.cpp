// The entry of every test program. The programs install their services at
// start and the library ends a program that forgot one; the tests install the
// test service here for the whole run: a message box that a test does not
// examine is recorded and answered with its default button. Tests that
// examine messages install their own (ScopedRecordingUi) over it.

#include "core/ui/kav_ui.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    kav::RecordingUiService ui;
    kav::SetUiService(&ui);
    const int result = RUN_ALL_TESTS();
    kav::SetUiService(nullptr);
    return result;
}
