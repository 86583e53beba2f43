// The password change, the continuous issue and the read-back as the
// administrator reaches them from the menu: each offers the passwords of its
// last run again (masked) at its next opening, keeps what was typed when it is
// restored from minimised, and no file the program writes holds a password.
#include "devices/kav_sim_control.h"
#include "tests/app/desk_fixture.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/card_menu_fixture.h"
#include "tests/support/qstring_print.h"

#include <QAction>
#include <QDialog>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <map>

namespace kav::test {
namespace {

constexpr char kNextIssuer[] = "issuer-02";

// Edit name → the text it should show.
using Offers = std::map<std::string, QString>;

class KeptPasswordsTest : public CardMenuTest {
protected:
    // Opens the dialog through the menu item and hands it to `act`; the
    // dialog is closed afterwards. False when it never opened.
    bool OnDialog(const char* item, const char* dialogClass, const std::function<void(QDialog*)>& act)
    {
        bool opened = false;
        WhenModalOf(dialogClass, [&](QWidget* dialog) {
            opened = true;
            QApplication::processEvents();  // what follows the first showing
            act(static_cast<QDialog*>(dialog));
            if (dialog->isVisible()) {
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        Item(item)->trigger();
        return opened;
    }

    static void Type(QDialog* dialog, const Offers& texts)
    {
        for (const auto& [name, text] : texts) {
            dialog->findChild<QLineEdit*>(QString::fromStdString(name))->setText(text);
        }
    }

    // What the edits show, masked.
    static void ExpectShown(QDialog* dialog, const Offers& offers)
    {
        for (const auto& [name, text] : offers) {
            const auto* edit = dialog->findChild<QLineEdit*>(QString::fromStdString(name));
            EXPECT_EQ(edit->text(), text) << name;
            EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << name;
        }
    }

    // Something typed over the first offer, then minimised and restored:
    // everything stays as it was before minimising.
    static void ExpectKeptAcrossMinimise(QDialog* dialog, Offers shown)
    {
        const std::string first = shown.begin()->first;
        shown[first] = QStringLiteral("typed-07");
        Type(dialog, {{first, shown[first]}});
        dialog->setWindowState(Qt::WindowMinimized);
        QApplication::processEvents();
        dialog->setWindowState(Qt::WindowNoState);
        QApplication::processEvents();
        ExpectShown(dialog, shown);
    }

    // Every file under the test's folder but the simulated card system's own.
    QStringList FilesHolding(const QByteArray& secret) const
    {
        QStringList holding;
        QDirIterator files(world.Path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (!path.startsWith(world.DeviceDir() + "/") && ReadAll(path).contains(secret)) {
                holding << path;
            }
        }
        return holding;
    }
};

TEST_F(KeptPasswordsTest, TheCardDialogsOfferTheirLastPasswordsAgainAndKeepWhatIsTyped)
{
    StartOnNewDatabase();
    RegisterOfficeUser("alice");
    IssueThroughMenu("alice");

    // The issuer password change: all three passwords come back.
    const Offers change{{"Ed_SPass", kMenuIssuer},      {"Ed_NewSPass1", kNextIssuer}, {"Ed_NewSPass2", kNextIssuer},
                        {"Ed_NewHPass1", kMenuOwner},   {"Ed_NewHPass2", kMenuOwner}};
    Select("alice");
    ASSERT_TRUE(OnDialog("MK_PassChange_S", "kav::TFormUpdatePass", [&](QDialog* dialog) {
        ExpectShown(dialog, {{"Ed_SPass", ""}, {"Ed_NewHPass1", ""}});  // nothing typed yet in this run
        Type(dialog, change);
        dialog->findChild<QPushButton*>("Btn_Exec")->click();
    }));
    ASSERT_EQ(ui.service.Messages().back().icon, MsgIcon::Information) << ui.service.MessageTexts().join('|').toStdString();
    Select("alice");
    ASSERT_TRUE(OnDialog("MK_PassChange_S", "kav::TFormUpdatePass", [&](QDialog* dialog) {
        ExpectShown(dialog, change);
        ExpectKeptAcrossMinimise(dialog, change);
    }));
    // The owner password change offers them too, without a new issuer password.
    Select("alice");
    ASSERT_TRUE(OnDialog("MK_PassChange_H", "kav::TFormUpdatePass", [&](QDialog* dialog) {
        ExpectShown(dialog, {{"Ed_SPass", kMenuIssuer}, {"Ed_NewSPass1", ""}, {"Ed_NewHPass1", kMenuOwner}});
    }));

    // The continuous issue.
    RegisterOfficeUser("bob");
    NewCard();
    const Offers issue{{"Ed_SPass1", kMenuIssuer}, {"Ed_SPass2", kMenuIssuer}, {"Ed_HPass1", kMenuOwner},
                       {"Ed_HPass2", kMenuOwner}};
    ui.service.Clear();
    ASSERT_TRUE(OnDialog("C1", "kav::TFormContinue", [&](QDialog* dialog) {
        ExpectShown(dialog, {{"Ed_SPass1", ""}, {"Ed_HPass1", ""}});
        Type(dialog, issue);
        ui.service.PushAnswer(MsgOk);  // the card is in the reader
        dialog->findChild<QPushButton*>("Btn_Issue")->click();
    }));
    ASSERT_EQ(ui.service.MessageTexts().back(), "認証キーに発行しました。") << ui.service.MessageTexts().join('|').toStdString();
    RegisterOfficeUser("carol");  // someone to issue next
    ASSERT_TRUE(OnDialog("C1", "kav::TFormContinue", [&](QDialog* dialog) {
        ExpectShown(dialog, issue);
        ExpectKeptAcrossMinimise(dialog, issue);
    }));

    // The read-back of bob's card, taken over his registered row.
    const Offers read{{"Ed_SPass", kMenuIssuer}, {"Ed_NewHPass1", kMenuOwner}, {"Ed_NewHPass2", kMenuOwner}};
    ui.service.Clear();
    ui.service.PushAnswer(MsgOk);   // replace the registered row
    ui.service.PushAnswer(MsgYes);  // the logon area's Windows password was generated
    bool propertyShown = false;
    ASSERT_TRUE(OnDialog("MK_Read", "kav::TFormKeyRead", [&](QDialog* dialog) {
        ExpectShown(dialog, {{"Ed_SPass", ""}, {"Ed_NewHPass1", ""}});
        Type(dialog, read);
        WhenModalOf("kav::TFormProperty", [&](QWidget* property) {
            propertyShown = true;
            static_cast<QDialog*>(property)->reject();
        });
        dialog->findChild<QPushButton*>("Btn_Exec")->click();
    }));
    ASSERT_TRUE(propertyShown) << ui.service.MessageTexts().join('|').toStdString();
    ui.service.Clear();
    ui.service.PushAnswer(MsgOk);
    ASSERT_TRUE(OnDialog("MK_Read", "kav::TFormKeyRead", [&](QDialog* dialog) {
        ExpectShown(dialog, read);
        ExpectKeptAcrossMinimise(dialog, read);
    }));

    // Kept in memory only: the registry, the database, its logs and every
    // other file the program wrote hold none of them.
    for (const char* secret : {kMenuIssuer, kNextIssuer, kMenuOwner}) {
        EXPECT_EQ(FilesHolding(secret), QStringList()) << secret;
    }
}

}  // namespace
}  // namespace kav::test
