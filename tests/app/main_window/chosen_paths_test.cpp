// A folder chosen with a dialog's browse button reaches its field whole, as
// the administrator reaches the dialog from the main window's menu: a path
// longer than the field's typing limit is not cut (the limit governs typing
// only, and typing still cannot lengthen it).
#include "app/ui/main_window/main_window.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/open_window_fixture.h"
#include "tests/support/qstring_print.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

namespace kav::test {
namespace {

class ChosenPathsTest : public OpenWindowTest {};

TEST_F(ChosenPathsTest, AFolderChosenWithBrowseReachesItsFieldWhole)
{
    // 300 characters, more than any of these fields takes typed.
    QString chosen = world.Path() + QStringLiteral("/chosen-");
    chosen += QString(300 - chosen.size(), u'f');
    ASSERT_EQ(chosen.size(), 300);

    const struct {
        const char* item;    // the main window's menu item
        const char* dialog;  // the dialog it opens
        const char* button;  // its browse button
        const char* field;   // the field the choice goes into
        bool stored;         // OK stores it in the settings record
    } cases[] = {
        {"MO_Settings", "kav::TFormSettings", "Btn_DBBackUp", "Ed_DBBackUpFolder", true},
        {"MO_Settings", "kav::TFormSettings", "Btn_RemoteCopy", "Ed_RemoteCopyFolder", true},
        {"MR_CheckSettings", "kav::TFormRemoteSettings", "Btn_OpenDir", "Ed_ServerPath", true},
        {"MK_KeyNameFile", "kav::TFormKeyName", "Btn_FileDir", "Ed_SaveFolder", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        bool shown = false;
        WhenModalOf(c.dialog, [&](QWidget* dialog) {
            shown = true;
            auto* field = dialog->findChild<QLineEdit*>(c.field);
            ui.service.PushFile(chosen);
            dialog->findChild<QPushButton*>(c.button)->click();
            EXPECT_EQ(field->text(), chosen);
            // Typing at the end adds nothing to a value past the limit.
            field->setFocus();
            field->end(false);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
            QApplication::sendEvent(field, &press);
            EXPECT_EQ(field->text(), chosen);
            if (c.stored) {
                // More than the record holds: refused with a message, never stored cut.
                ui.service.Clear();
                dialog->findChild<QPushButton*>("Btn_OK")->click();
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_EQ(ui.service.MessageTexts().size(), 1) << ui.service.MessageTexts().join(u'|').toStdString();
            }
            static_cast<QDialog*>(dialog)->reject();
        });
        window->Item(c.item)->trigger();
        EXPECT_TRUE(shown);
    }
}

}  // namespace
}  // namespace kav::test
