// Stored values through the property dialog as the administrator reaches it
// from the main window's menu items: users whose every field holds the
// longest value its stored format allows are shown whole, kept as stored when
// the dialog is executed untouched, and changed by exactly one character when
// one character is edited; restoring the dialog from minimised keeps what was
// typed; a first issue to a user that never had a card keeps its areas
// all-or-nothing.
#include "app/command_road.h"
#include "app/ui/kav_edit.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/property/property_form.h"
#include "card/areas/kav_card_session.h"
#include "card/ui/card_progress_form.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_area_names.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/text/code_page.h"
#include "core/text/kav_text.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"
#include "tests/app/desk_fixture.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/open_window_fixture.h"
#include "tests/support/qstring_print.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <map>

namespace kav::test {
namespace {

constexpr char kOwner[] = "owner-001";
const QString kFunc = QStringLiteral("010A901010101");  // 13 characters, more than the field's 11

// A text of `units` display units: full-width characters (and one half-width
// character for an odd count) or half-width ones, each differing from its
// neighbours so that a changed position shows.
QString Filled(bool full, int units, int seed)
{
    static const QString wide = QStringLiteral("漢字表示確認用全角文字列");
    QString text;
    for (int i = 0; full && i < units / 2; ++i) {
        text += wide[(i + seed) % wide.size()];
    }
    for (int i = full ? units - units % 2 : 0; i < units; ++i) {
        text += QChar(u'A' + (i + seed) % 26);
    }
    return text;
}

// A path of exactly `length` characters below base, its folders made and the
// file written with `content`.
QString LongPath(const QString& base, int length, const QString& leaf, const QByteArray& content)
{
    QString folder = base;
    int n = 0;
    while (folder.size() + 1 + 60 + 1 + leaf.size() < length) {
        folder += QLatin1Char('/') + QString(59, QChar(u'a' + n++ % 26)) + QLatin1Char('d');
    }
    const int rest = length - int(folder.size()) - 2 - int(leaf.size());
    folder += QLatin1Char('/') + QString(rest, u'p');
    const QString path = folder + QLatin1Char('/') + leaf;
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(WriteAll(path, content));
    EXPECT_EQ(path.size(), length);
    return path;
}

using Fields = std::map<std::string, QString>;

// The values of a user's rows that the dialog shows, by field name (dates and
// states left out).
Fields StoredFields(const QString& name)
{
    ClearCurrentUserRecords();
    Fields out;
    QString message;
    EXPECT_TRUE(LoadSelectedUser(RoadSelection{true, name}, QString()));
    EXPECT_EQ(ReadCurrentUser(name, message), 0) << message.toStdString();
    const auto text = [](const auto& field) { return AnsiBufToStr(kCodePageAnsi, field); };
    const auto wide = [](const char16_t* field, int max) {
        int n = 0;
        while (n < max && field[n] != u'\0') {
            ++n;
        }
        return QString::fromUtf16(field, n);
    };
    out["remark"] = wide(gUserRow.user_data.remark, 128);
    for (int n = 0; n < kStdAreaCount; ++n) {
        const std::string s = std::to_string(n + 1);
        out["std" + s + " name"] = text(gStdAreaNameRows[n].areaname);
        out["std" + s + " operator"] = text(gStdRows[n].operator_id);
    }
    out["logon user"] = text(gLogonRow.username);
    out["full name"] = text(gLogonRow.fullname);
    out["comment"] = text(gLogonRow.comment);
    out["domain"] = text(gLogonRow.domain);
    out["group"] = text(gLogonRow.group);
    out["ext code"] = text(gLogonRow.extcode);
    out["alias"] = text(gLogonRow.alias);
    out["windows password"] = text(gLogonRow.logon_data.windowsPassword);
    out["user area"] = wide(gUAreaRow.uarea_data.accountFile, 260);
    for (int n = 0; n < kExtAreaCount; ++n) {
        out["ext" + std::to_string(n + 1)] = wide(gExtRows[n].filename, 261);
    }
    ClearCurrentUserRecords();
    return out;
}

// Fields that differ, as "name: before -> after".
QStringList Differences(const Fields& before, const Fields& after)
{
    QStringList out;
    for (const auto& [key, value] : before) {
        const auto it = after.find(key);
        const QString now = it == after.end() ? QStringLiteral("(none)") : it->second;
        if (now != value) {
            out << QString::fromStdString(key) + ": " + value + " -> " + now;
        }
    }
    return out;
}

void TypeKey(QWidget* widget, Qt::Key key, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// Types `ch` over the character at `position`, as selecting it and typing does.
void TypeOver(QLineEdit* edit, int position, QChar ch)
{
    edit->setFocus();
    edit->setSelection(position, 1);
    TypeKey(edit, Qt::Key_X, QString(ch));
}

class StoredValuesTest : public OpenWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    // One fixed time for every stamp: the rows a command replaces and the
    // ones it writes share their date, whatever the machine's speed.
    ScopedClock m_clock{QDateTime(QDate(2030, 6, 1), QTime(9, 0))};

    StoredValuesTest() { winPass40 = GetParam(); }
    void SetUp() override
    {
        OpenWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        LogInTestAdmin();
        QString message;
        for (int i = 0; i < 8; ++i) {
            // Four full-width and four half-width names of 16 bytes.
            TKavAreaNameRow row;
            ASSERT_TRUE(StrToAnsiBuf(kCodePageAnsi, row.areaname, Filled(i < 4, 16, i)));
            ASSERT_EQ(UpdateAreaNameTable(row, 1, message), 0) << message.toStdString();
        }
        ASSERT_TRUE(LoadAreaNameList(message)) << message.toStdString();
    }
    void TearDown() override
    {
        CloseKey();
        OpenWindowTest::TearDown();
    }

    // The card work reports on the wait form, as the program's does.
    struct ProgressInstallation {
        ProgressInstallation() { SetCardProgress(&progress); }
        ~ProgressInstallation() { SetCardProgress(nullptr); }
        WaitFormProgress progress;
    } m_progress;

    // RegisterLongUser stores a group and a remark longer than the dialog's typing limits.
    bool m_pastTypingLimits = false;

    bool Format50() const { return !GetParam(); }
    int WinPassLength() const { return Format50() ? 20 : 14; }
    QString WinPass() const { return QStringLiteral("Wp0123456789abcdefgh").left(WinPassLength()); }

    // A user, never issued, with every area and every field at its longest;
    // with a serial number and an automatic Windows password when asked (as
    // a merge line takes it).
    QString RegisterLongUser(bool full, const QString& serial = QString(), bool autoWinPass = false)
    {
        const QString name = full ? Filled(true, 20, 0) : Filled(false, 20, 0);
        const QString dir = world.File(full ? "full" : "half");
        QByteArray account("KAV Application Logon\0", 22);
        account.append(QByteArray(256 - 22, 'h')).append(QByteArray(512, 'A'));
        const QString userArea = LongPath(dir + "/u", 259, "account.dat", account);
        QStringList extFiles;
        for (int n = 0; n < kExtAreaCount; ++n) {
            const QByteArray content =
                QByteArray("EXTNAME").append(char('1' + n)).leftJustified(16, ' ') + QByteArray(1329 - 16, 'd');
            extFiles << LongPath(dir + "/e" + QString::number(n), 260, "ext.dat", content);
        }

        ClearCurrentUserRecords();
        CommandCode = cmd::kUserNew;
        gUserIssueStatus = issue_state::kNone;
        gWinPassAuto = autoWinPass;
        gAreaTaskCodes.fill(cmd::kUserNew);
        QString message;
        EXPECT_TRUE(SetUserRowForOp(name, serial, message)) << message.toStdString();
        for (int area = 0; area < kAreaCount; ++area) {
            TKavAreaSlot& slot = gUserRow.areas[area];
            GetAreaUpdateStatus(gAreaTaskCodes[size_t(area)], slot.update, slot.status, slot.auto_);
        }
        // Past the typing limit: 128 full-width characters are 256 units.
        const QString remark = Filled(full, m_pastTypingLimits && full ? 256 : 128, 3);
        std::copy(remark.utf16(), remark.utf16() + remark.size(), gUserRow.user_data.remark);
        for (int n = 0; n < kStdAreaCount; ++n) {
            const QString areaName = Filled(full, 16, full ? n : n + 4);
            int32_t id = 0;
            QString subcode;
            int index = 0;
            FindAreaName(areaName, id, subcode, index);
            EXPECT_GT(index, 0) << areaName.toStdString();
            EXPECT_TRUE(SetStdAreaRow(cmd::kUserNew, true, n + 1, id, areaName, subcode, Filled(false, 8, n),
                                      QStringLiteral("20991231"), QStringLiteral("100000000"), true, message))
                << message.toStdString();
        }
        // Group and extension functions fill the group text: 26 units in
        // format "50", 32 in "40".
        // Past the typing limit: a group of more than 20 units with four functions.
        const QString group = m_pastTypingLimits ? Filled(full, Format50() ? 21 : 27, 5) + u';' + kFunc.left(4)
                                                 : Filled(full, Format50() ? 12 : 18, 5) + u';' + kFunc;
        QString expiry = QStringLiteral("20991231");
        EXPECT_TRUE(SetLogonAreaRow(cmd::kUserNew, true, Filled(full, 20, 6), Filled(full, 16, 7),
                                    autoWinPass ? QString() : WinPass(),
                                    Filled(full, 48, 8), Filled(full, 48, 9), Filled(full, 15, 10), group, expiry,
                                    QStringLiteral("Ex9z"), 7, message))
            << message.toStdString();
        EXPECT_TRUE(SetUserAreaRow(cmd::kUserNew, true, userArea, message)) << message.toStdString();
        for (int n = 0; n < kExtAreaCount; ++n) {
            QString areaName;
            EXPECT_TRUE(SetExtAreaRow(cmd::kUserNew, true, n + 1, extFiles[n], areaName, message))
                << message.toStdString();
        }
        EXPECT_EQ(WriteCurrentUser(message), 0) << message.toStdString();
        ClearCurrentUserRecords();
        CommandCode = 0;
        return name;
    }

    // Chooses the menu item on the selected user and hands the property
    // dialog to `act` once it is shown; false when it never opened.
    bool OnProperty(const QString& user, const char* item, const std::function<void(TFormProperty*)>& act)
    {
        EXPECT_GE(SearchAndSelect(user), 0) << user.toStdString();
        bool opened = false;
        WhenModalOf("kav::TFormProperty", [&](QWidget* dialog) {
            opened = true;
            QApplication::processEvents();  // the steps after the first showing
            act(static_cast<TFormProperty*>(dialog));
            if (dialog->isVisible()) {
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        ui.service.Clear();
        window->Item(item)->trigger();
        return opened;
    }

    // Every stored text field as the dialog shows it, with the Windows
    // password by its bullets and the file fields by their full paths.
    static Fields Shown(TFormProperty* dialog)
    {
        const auto text = [dialog](const char* name) { return dialog->findChild<QLineEdit*>(name)->text(); };
        Fields out;
        out["remark"] = text("Ed_DBComment");
        for (int n = 1; n <= kStdAreaCount; ++n) {
            const std::string s = std::to_string(n);
            out["std" + s + " name"] =
                dialog->findChild<QComboBox*>(QStringLiteral("Comb_StdArea%1").arg(n))->currentText();
            out["std" + s + " operator"] = text(("Ed_StdOpId" + s).c_str());
        }
        out["logon user"] = text("Ed_LogonUserName");
        out["full name"] = text("Ed_LogonFull");
        out["comment"] = text("Ed_LogonComment");
        out["domain"] = text("Ed_LogonDomain");
        out["group"] = text("Ed_LogonGroup") + u';' + text("Ed_LogonGroupFunc");
        out["ext code"] = text("Ed_LogonExtCode");
        out["alias"] = text("Ed_LogonAlias");
        out["windows password"] = text("Ed_WindowsPass");
        out["user area"] = dialog->ChosenPath("Ed_UAreaFile");
        for (int n = 1; n <= kExtAreaCount; ++n) {
            out["ext" + std::to_string(n)] = dialog->ChosenPath(QStringLiteral("Ed_Ext%1File").arg(n));
        }
        return out;
    }

    // What the dialog should show for the stored fields.
    Fields Expected(const Fields& stored) const
    {
        Fields out = stored;
        out["windows password"] = QString(WinPassLength(), QChar(u'●'));
        return out;
    }

    // Enters and leaves each file field, which shows its full path while it
    // has the focus and takes the field's text back as the path.
    static void VisitFileFields(TFormProperty* dialog)
    {
        for (const char* name : {"Ed_UAreaFile", "Ed_Ext1File", "Ed_Ext2File", "Ed_Ext3File"}) {
            auto* edit = dialog->findChild<QLineEdit*>(name);
            if (edit->isEnabled()) {
                edit->setFocus();
                QApplication::processEvents();
                EXPECT_EQ(edit->text(), dialog->ChosenPath(name)) << name;
            }
        }
        dialog->findChild<QLineEdit*>("Ed_DBComment")->setFocus();
        QApplication::processEvents();
    }

    // "読み込み追加(&R)..." over the card of the registered user: the read
    // dialog answered with the passwords, the property dialog compared with
    // `onCard` and executed untouched; then the stored row compared.
    void ReadBack(const QString& user, const Fields& onCard)
    {
        ui.service.PushAnswer(MsgOk);  // replace the registered user's row
        bool executed = false;
        std::function<void(QWidget*)> onProperty = [&](QWidget* property) {
            // The read dialog stays modal while its wait form pumps.
            if (!property->inherits("kav::TFormProperty")) {
                WhenModal(onProperty);
                return;
            }
            auto* dialog = static_cast<TFormProperty*>(property);
            QApplication::processEvents();
            Fields shown;
            for (const auto& [key, value] : Shown(dialog)) {
                if (onCard.count(key) != 0) {
                    shown[key] = value;
                }
            }
            EXPECT_EQ(Differences(Expected(onCard), shown), QStringList());
            Execute(dialog);
            executed = true;
            if (dialog->isVisible()) {
                dialog->reject();
            }
        };
        WhenModalOf("kav::TFormKeyRead", [&](QWidget* read) {
            if (auto* issuer = read->findChild<QLineEdit*>("Ed_SPass"); issuer->isEnabled() && issuer->text().isEmpty()) {
                issuer->setText(QString::fromLatin1(gFixedIssuerPassword));
            }
            read->findChild<QLineEdit*>("Ed_NewHPass1")->setText(kOwner);
            read->findChild<QLineEdit*>("Ed_NewHPass2")->setText(kOwner);
            WhenModal(onProperty);
            read->findChild<QPushButton*>("Btn_Exec")->click();
        });
        ui.service.Clear();
        window->Item("MK_Read")->trigger();
        EXPECT_TRUE(executed);
        EXPECT_TRUE(ui.service.MessageTexts().contains("認証キーから読み込んだデータを登録しました。"))
            << ui.service.MessageTexts().join('|').toStdString();
        const Fields after = StoredFields(user);
        Fields kept;
        for (const auto& [key, value] : after) {
            if (onCard.count(key) != 0) {
                kept[key] = value;
            }
        }
        EXPECT_EQ(Differences(onCard, kept), QStringList());
    }

    // Types the owner password (the issuer's is fixed), enters and leaves the
    // file fields and executes.
    static void RunOnCard(TFormProperty* dialog)
    {
        for (const char* name : {"Ed_PassH1", "Ed_PassH2"}) {
            dialog->findChild<QLineEdit*>(name)->setText(kOwner);
        }
        VisitFileFields(dialog);
        Execute(dialog);
    }

    static void Execute(TFormProperty* dialog)
    {
        dialog->findChild<QPushButton*>("Btn_Exec")->click();
        QApplication::processEvents();
    }
};

// Round trip through each command that opens a stored user (show, update,
// copy, first issue, rewrite of the card, read-back of the card): what is
// shown and what executing without touching anything stores.
TEST_P(StoredValuesTest, LongestValuesAreShownWholeAndKeptByAnUntouchedExecute)
{
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full-width" : "half-width");
        const QString user = RegisterLongUser(full);
        const Fields stored = StoredFields(user);
        ASSERT_EQ(stored.at("group"), stored.at("group").section(u';', 0, 0) + u';' + kFunc);
        ASSERT_EQ(stored.at("windows password"), WinPass());

        // Shown: everything whole, nothing to execute.
        ASSERT_TRUE(OnProperty(user, "MU_Show", [&](TFormProperty* dialog) {
            EXPECT_EQ(Differences(Expected(stored), Shown(dialog)), QStringList());
            VisitFileFields(dialog);
        }));

        // Updated untouched, with each file field entered and left.
        ASSERT_TRUE(OnProperty(user, "MU_Update", [&](TFormProperty* dialog) {
            EXPECT_EQ(Differences(Expected(stored), Shown(dialog)), QStringList());
            EXPECT_EQ(dialog->HiddenWindowsPassword(), WinPass());
            VisitFileFields(dialog);
            Execute(dialog);
        }));
        EXPECT_EQ(Differences(stored, StoredFields(user)), QStringList());

        // Copied under a new name: the copy holds the same values.
        const QString copy = QStringLiteral("copy-%1").arg(full ? "full" : "half");
        ASSERT_TRUE(OnProperty(user, "MU_Copy", [&](TFormProperty* dialog) {
            EXPECT_EQ(Differences(Expected(stored), Shown(dialog)), QStringList());
            dialog->findChild<QLineEdit*>("Ed_KavUserName")->setText(copy);
            VisitFileFields(dialog);
            Execute(dialog);
        }));
        EXPECT_EQ(Differences(stored, StoredFields(copy)), QStringList());
        EXPECT_EQ(Differences(stored, StoredFields(user)), QStringList());

        // First issue to a blank card: a user that never had a card issues
        // all of its areas or none.
        char serial[17] = {};
        ASSERT_EQ(KavSimNewCard(nullptr, 0, 0, serial), KAV_SIM_OK);
        ASSERT_TRUE(OnProperty(user, "MK_Issue", [&](TFormProperty* dialog) {
            EXPECT_EQ(Differences(Expected(stored), Shown(dialog)), QStringList());
            for (const char* name : {"Comb_TaskStdArea1", "Comb_TaskStdArea4", "Comb_TaskLogonArea", "Comb_TaskUArea",
                                     "Comb_TaskExtArea3"}) {
                const auto* combo = dialog->findChild<QComboBox*>(name);
                EXPECT_FALSE(combo->isEnabled()) << name;
                EXPECT_EQ(combo->currentText(), "発行") << name;
            }
            for (const char* name : {"RBtn_AllDeSelect", "RBtn_AllIssue"}) {
                EXPECT_FALSE(dialog->findChild<QRadioButton*>(name)->isEnabled()) << name;
            }
            RunOnCard(dialog);
        }));
        EXPECT_TRUE(ui.service.MessageTexts().contains("認証キーの発行処理が完了しました。"))
            << ui.service.MessageTexts().join('|').toStdString();
        EXPECT_EQ(Value(QStringLiteral("SELECT COUNT(*) FROM user_tbl WHERE key_status<>0 AND "
                                       "kav_username=:kav_username"),
                        user),
                  1);
        EXPECT_EQ(Differences(stored, StoredFields(user)), QStringList());

        // Written to the card again from the database.
        ui.service.PushAnswer(MsgYes);  // rewrite the card's areas
        ASSERT_TRUE(OnProperty(user, "MK_WriteToKey", [&](TFormProperty* dialog) {
            EXPECT_EQ(Differences(Expected(stored), Shown(dialog)), QStringList());
            RunOnCard(dialog);
        }));
        EXPECT_TRUE(ui.service.MessageTexts().contains("認証キーに書き出し発行を行いました。"))
            << ui.service.MessageTexts().join('|').toStdString();
        EXPECT_EQ(Differences(stored, StoredFields(user)), QStringList());

        // Read back from the card over the registered user: what the card
        // holds comes back whole.
        Fields onCard;
        for (const char* key : {"std1 name", "std1 operator", "std4 name", "std4 operator", "logon user", "domain",
                                "group", "alias", "windows password"}) {
            onCard[key] = stored.at(key);
        }
        ReadBack(user, onCard);
        ASSERT_EQ(KavSimRemoveCard(), KAV_SIM_OK);
    }
}

// Typing one character over each stored value changes that character only.
TEST_P(StoredValuesTest, TypingOverOneCharacterChangesExactlyThatCharacter)
{
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full-width" : "half-width");
        const QString user = RegisterLongUser(full);
        Fields expected = StoredFields(user);
        struct Edit {
            const char* field;
            const char* key;  // in Fields
            int offset;       // in the group text, of the function field
        };
        const int groupLength = int(expected.at("group").indexOf(u';'));
        const Edit edits[] = {{"Ed_DBComment", "remark", 0},         {"Ed_StdOpId2", "std2 operator", 0},
                              {"Ed_LogonUserName", "logon user", 0}, {"Ed_LogonFull", "full name", 0},
                              {"Ed_LogonComment", "comment", 0},     {"Ed_LogonDomain", "domain", 0},
                              {"Ed_LogonGroup", "group", 0},         {"Ed_LogonGroupFunc", "group", groupLength + 1},
                              {"Ed_LogonAlias", "alias", 0},         {"Ed_WindowsPass", "windows password", 0}};
        ASSERT_TRUE(OnProperty(user, "MU_Update", [&](TFormProperty* dialog) {
            for (const Edit& edit : edits) {
                auto* field = dialog->findChild<QLineEdit*>(edit.field);
                // The second-to-last character: the end of a value cut short is lost.
                const int position = int(field->text().size()) - 2;
                ASSERT_GE(position, 0) << edit.field;
                // Extension functions take '0' or '1' at the position edited.
                const QChar over = QString(edit.field) == "Ed_LogonGroupFunc" ? QChar(u'1') : QChar(u'x');
                TypeOver(field, position, over);
                expected[edit.key][edit.offset + position] = over;
            }
            EXPECT_EQ(dialog->HiddenWindowsPassword(), expected.at("windows password"));
            Execute(dialog);
        }));
        EXPECT_EQ(Differences(expected, StoredFields(user)), QStringList())
            << ui.service.MessageTexts().join('|').toStdString();
    }
}

// A stored value longer than its field's typing limit takes no more typed,
// pasted or composed characters at its end, but a character typed over one
// of its own still replaces it; executed, the dialog stores the value as it was.
TEST_P(StoredValuesTest, AValuePastItsTypingLimitDoesNotGrow)
{
    m_pastTypingLimits = true;
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full-width" : "half-width");
        const QString user = RegisterLongUser(full);
        const Fields stored = StoredFields(user);
        QStringList past;
        ASSERT_TRUE(OnProperty(user, "MU_Update", [&](TFormProperty* dialog) {
            for (KavEdit* edit : dialog->findChildren<KavEdit*>()) {
                if (!edit->isEnabled()) {
                    continue;
                }
                edit->setFocus();  // a file field shows its whole path while focused
                QApplication::processEvents();
                const EditState state = edit->State();
                // File fields and fields without input method count characters.
                const bool chars = state.tag == kEditTagCharCount || state.inputMethodDisabled;
                const int units = chars ? int(edit->text().size()) : TextUnits(edit->text());
                if (state.maxLength <= 0 || units <= state.maxLength) {
                    continue;
                }
                past << edit->objectName();
                const QString before = edit->text();
                edit->end(false);
                TypeKey(edit, Qt::Key_X, "x");
                TypeKey(edit, Qt::Key_unknown, "漢");
                edit->PasteText("yz");
                QInputMethodEvent composed;
                composed.setCommitString("字");
                QApplication::sendEvent(edit, &composed);
                EXPECT_EQ(edit->text(), before) << edit->objectName().toStdString();

                // Over the last character, one of the same width, then back.
                const QChar last = before.back();
                const QChar other = CharUnits(last.unicode()) == 2 ? QChar(last == u'字' ? u'漢' : u'字')
                                                                   : QChar(last == u'x' ? u'y' : u'x');
                TypeOver(edit, int(before.size()) - 1, other);
                EXPECT_EQ(edit->text(), before.chopped(1) + other) << edit->objectName().toStdString();
                TypeOver(edit, int(before.size()) - 1, last);
                EXPECT_EQ(edit->text(), before) << edit->objectName().toStdString();
            }
            // The file fields, the remark and the group are typed past their limits only here.
            QStringList expectedPast{"Ed_Ext1File", "Ed_Ext2File", "Ed_Ext3File", "Ed_LogonGroup"};
            if (full) {
                expectedPast << "Ed_DBComment";
            }
            past.sort();
            expectedPast.sort();
            EXPECT_EQ(past, expectedPast);
            Execute(dialog);
        }));
        EXPECT_EQ(Differences(stored, StoredFields(user)), QStringList())
            << ui.service.MessageTexts().join('|').toStdString();
    }
}

// "全て(&A)..." exports the users; deleted and merged back through
// "マージ(&M)..." they hold every value as it was stored, and export to the
// same lines again.
TEST_P(StoredValuesTest, AnExportMergedBackStoresEveryValueUnchanged)
{
    ASSERT_TRUE(QDir().mkpath(world.File("out")));
    std::map<QString, Fields> stored;
    for (const bool full : {true, false}) {
        const QString user = RegisterLongUser(full, full ? "00000000000000F1" : "00000000000000H1", true);
        stored[user] = StoredFields(user);
        ASSERT_TRUE(stored[user].at("group").endsWith(u';' + kFunc)) << stored[user].at("group").toStdString();
    }
    const auto exportAll = [&](const QString& path) {
        ui.service.Clear();
        ui.service.PushFile(path);
        ui.service.PushAnswer(MsgNo);
        window->Item("MF_CSV_All")->trigger();
        EXPECT_EQ(ui.service.Messages().size(), 1u) << ui.service.MessageTexts().join('|').toStdString();
        return ReadAll(path);
    };
    const QByteArray exported = exportAll(world.File("out/first.csv"));
    EXPECT_EQ(exported.count(";" + kFunc.toLatin1() + ","), 2) << exported.toStdString();

    for (const auto& [user, fields] : stored) {
        ASSERT_GE(SearchAndSelect(user), 0);
        ui.service.Clear();
        ui.service.PushAnswer(MsgOk);  // delete
        window->Item("MU_Delete")->trigger();
        ASSERT_EQ(Value("SELECT COUNT(*) FROM user_tbl WHERE kav_username=:kav_username", user), 0)
            << ui.service.MessageTexts().join('|').toStdString();
    }
    ui.service.Clear();
    ui.service.PushFile(world.File("out/first.csv"));
    window->Item("MU_Merge")->trigger();
    EXPECT_EQ(ui.service.MessageTexts(), QStringList());  // no line refused
    for (const auto& [user, fields] : stored) {
        EXPECT_EQ(Differences(fields, StoredFields(user)), QStringList()) << user.toStdString();
    }
    EXPECT_EQ(exportAll(world.File("out/again.csv")), exported);
}

// A remark typed in the dialog may hold what the export's code page cannot:
// the export then writes no file rather than a changed remark, and says
// whose remark it is.
TEST_P(StoredValuesTest, AnExportWritesNoValueChanged)
{
    ASSERT_TRUE(QDir().mkpath(world.File("out")));
    const QString user = RegisterLongUser(false);
    const auto setRemark = [&](const QString& remark) {
        ASSERT_TRUE(OnProperty(user, "MU_Update", [&](TFormProperty* dialog) {
            dialog->findChild<QLineEdit*>("Ed_DBComment")->setText(remark);
            Execute(dialog);
        }));
        ASSERT_EQ(StoredFields(user).at("remark"), remark);
    };
    setRemark(QStringLiteral("Café Ω"));  // é is not in code page 932, Ω is
    const QString path = world.File("out/users.csv");
    ui.service.Clear();
    ui.service.PushFile(path);
    window->Item("MF_CSV_All")->trigger();
    EXPECT_EQ(ui.service.MessageTexts(), QStringList{"備考にUnicode文字を使用することはできません。\r\n\r\nKavユーザー名 : " +
                                                     user});
    EXPECT_EQ(ui.service.Messages().back().icon, MsgIcon::Error);
    EXPECT_FALSE(QFile::exists(path));

    setRemark(QStringLiteral("Cafe Ω"));
    ui.service.Clear();
    ui.service.PushFile(path);
    ui.service.PushAnswer(MsgNo);
    window->Item("MF_CSV_All")->trigger();
    EXPECT_TRUE(DecodeCodePage(ReadAll(path), kCodePageAnsi).value_or(QString()).contains(",|Cafe Ω|\r\n"))
        << ReadAll(path).right(40).toStdString();
}

// Minimising and restoring the dialog keeps what was typed and what it was
// opened with, also in the copy, whose showing empties the current user.
TEST_P(StoredValuesTest, RestoringFromMinimisedKeepsWhatWasTyped)
{
    const QString user = RegisterLongUser(false);
    for (const char* item : {"MU_Update", "MU_Copy"}) {
        SCOPED_TRACE(item);
        ASSERT_TRUE(OnProperty(user, item, [&](TFormProperty* dialog) {
            auto* name = dialog->findChild<QLineEdit*>("Ed_KavUserName");
            if (name->isEnabled()) {
                name->setText("typed-name");
            }
            const QString typedName = name->text();
            dialog->findChild<QLineEdit*>("Ed_LogonFull")->setText("typed full name");
            auto* winPass = dialog->findChild<QLineEdit*>("Ed_WindowsPass");
            winPass->setFocus();
            winPass->end(false);
            TypeKey(winPass, Qt::Key_Backspace);
            const QString password = dialog->HiddenWindowsPassword();
            ASSERT_EQ(password, WinPass().chopped(1));
            const Fields before = Shown(dialog);

            dialog->setWindowState(Qt::WindowMinimized);
            QApplication::processEvents();
            dialog->setWindowState(Qt::WindowNoState);
            QApplication::processEvents();

            EXPECT_EQ(name->text(), typedName);
            EXPECT_EQ(Differences(before, Shown(dialog)), QStringList());
            EXPECT_EQ(dialog->HiddenWindowsPassword(), password);
        }));
    }
}

// The settings dialog keeps a stored list longer than its field's typing
// limit, and what was typed when it is restored from minimised.
TEST_P(StoredValuesTest, SettingsDialogKeepsTheStoredExclusionListAndWhatWasTyped)
{
    // 256 bytes, the most the settings record holds; the field takes 255 typed.
    QStringList names;
    for (int i = 0; i < 28; ++i) {
        names << QStringLiteral("EXTAREA%1").arg(QChar(u'A' + i % 26));
    }
    names << QStringLiteral("EXTA");
    const QString list = names.join(u',');
    ASSERT_EQ(list.size(), 256);
    gExcludeExtList = names;
    ASSERT_TRUE(StrToAnsiBuf(kCodePageAnsi, gSettings.stored.excludedExtNames, list));

    bool shown = false;
    WhenModalOf("kav::TFormSettings", [&](QWidget* dialog) {
        shown = true;
        auto* exclusions = dialog->findChild<QLineEdit*>("Ed_ExcludeExtArea");
        EXPECT_EQ(exclusions->text(), list);
        // Typing at the end adds nothing to a value already past the limit.
        exclusions->setFocus();
        exclusions->end(false);
        TypeKey(exclusions, Qt::Key_X, "x");
        EXPECT_EQ(exclusions->text(), list);
        auto* folder = dialog->findChild<QLineEdit*>("Ed_DBBackUpFolder");
        folder->setText(world.Path());
        dialog->setWindowState(Qt::WindowMinimized);
        QApplication::processEvents();
        dialog->setWindowState(Qt::WindowNoState);
        QApplication::processEvents();
        EXPECT_EQ(folder->text(), world.Path());
        EXPECT_EQ(exclusions->text(), list);
        dialog->findChild<QPushButton*>("Btn_OK")->click();
        if (dialog->isVisible()) {
            static_cast<QDialog*>(dialog)->reject();
        }
    });
    window->Item("MO_Settings")->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(ui.service.MessageTexts(), QStringList());
    EXPECT_EQ(AnsiBufToStr(kCodePageAnsi, gSettings.stored.excludedExtNames), list);
    QStringList kept = gExcludeExtList;
    kept.sort();
    names.sort();
    EXPECT_EQ(kept, names);
    EXPECT_EQ(AnsiBufToStr(kCodePageAnsi, gSettings.stored.backupFolder), world.Path());
}

INSTANTIATE_TEST_SUITE_P(Formats, StoredValuesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Format40") : std::string("Format50");
                         });

}  // namespace
}  // namespace kav::test
