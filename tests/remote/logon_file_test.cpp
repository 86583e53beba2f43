// Logon user registration files end to end: the users searched from a real
// database on the simulated QDV, checked, written, and the files deciphered
// again and compared field by field.

#include "core/state/card_system_config.h"
#include "core/state/named_codes.h"
#include "core/ui/kav_ui.h"
#include "devices/kav_card_api.h"
#include "remote/logon_file_writer.h"
#include "remote/ui/check_list_view.h"
#include "remote/ui/logon_file_form.h"
#include "tests/remote/logon_fixture.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

namespace kav {
namespace {

// The plain record of one enciphered record.
QByteArray Decipher(const QByteArray& record)
{
    const QByteArray& key = CardSystem().RegistrationFileKey;
    QByteArray plain(record.size(), '\0');
    EXPECT_EQ(::KavDecryptKey8Data(reinterpret_cast<const uint8_t*>(key.constData()), int32_t(record.size()),
                                   reinterpret_cast<const uint8_t*>(record.constData()),
                                   reinterpret_cast<uint8_t*>(plain.data()), 1, 0),
              0);
    return plain;
}

QString Field(const QByteArray& plain, int offset, int size)
{
    const QByteArray field = plain.mid(offset, size);
    return QString::fromLatin1(field.left(field.indexOf('\0') < 0 ? size : field.indexOf('\0')));
}

// domain, logon user, Windows password, full name, comment.
QStringList Fields(const QByteArray& plain, bool format50)
{
    const int shift = format50 ? 6 : 0;
    return {Field(plain, 0, 16), Field(plain, 16, 21), Field(plain, 37, format50 ? 21 : 15),
            Field(plain, 52 + shift, 49), Field(plain, 101 + shift, 49)};
}

class LogonFileTest : public test::LogonDbTest {
protected:
    void SetUp() override
    {
        LogonDbTest::SetUp();
        IssueUser(QStringLiteral("alpha"), QStringLiteral("L-alpha"), QStringLiteral("first, with comma"));
        IssueUser(QStringLiteral("beta"), QStringLiteral("L-beta"));
        ASSERT_EQ(RegisterUser(QStringLiteral("never")), 0);  // not on a card: not listed
        form = std::make_unique<TFormLogonFile>();
        form->show();
        form->Btn_SearchClick();
        m_ui.service.Clear();
    }
    void TearDown() override
    {
        form.reset();
        LogonDbTest::TearDown();
    }
    QStringList Listed() const
    {
        QStringList names;
        for (int i = 0; i < form->Rows().Count(); ++i) {
            names << form->Rows().Get(i).FKavUserName + u'=' + form->Rows().Get(i).FUserName;
        }
        return names;
    }
    CheckListView* View() const { return form->findChild<CheckListView*>("ListView_LogonUsers"); }
    void Check(int row, bool checked)
    {
        const_cast<TLogonDataList&>(form->Rows()).SetChecked(row, checked);
        View()->RepaintMarks();
    }

    std::unique_ptr<TFormLogonFile> form;
};

TEST_F(LogonFileTest, OneFileForTwoCheckedUsersDeciphersToTheirRows)
{
    EXPECT_EQ(Listed(), (QStringList{"alpha=L-alpha", "beta=L-beta"}));
    EXPECT_EQ(form->PanelText(0), "2件");
    EXPECT_FALSE(form->findChild<QPushButton*>("Btn_SelectAll")->isEnabled());
    EXPECT_TRUE(form->findChild<QPushButton*>("Btn_DeselectAll")->isEnabled());
    const TLogonDataItem& alpha = form->Rows().Get(0);
    EXPECT_EQ(alpha.FGroup, "group");
    EXPECT_EQ(alpha.FExFunc, "1");
    EXPECT_EQ(alpha.FIssueStatus, issue_state::kIssued);
    EXPECT_TRUE(alpha.FChecked);

    const QString chosen = m_world.File("out/regs.KAVLE");
    QDir().mkpath(m_world.File("out"));
    m_ui.service.PushFile(chosen);
    m_ui.service.PushAnswer(MsgNo);
    ASSERT_TRUE(form->CreateLogonFiles(LogonFileMode::AllUsers)) << m_ui.service.MessageTexts().join("|").toStdString();
    EXPECT_EQ(m_ui.service.MessageTexts(),
              QStringList{"ログオンユーザー登録ファイルを作成しました。\r\n\r\nファイルの場所を表示しますか？"});
    EXPECT_EQ(form->PanelText(1), "2件 作成しました。");

    const QByteArray file = test::ReadAll(chosen);  // the capitals stay as typed
    ASSERT_EQ(file.size(), 2 * 150);
    EXPECT_NE(file.left(150), QByteArray(150, '\0'));
    EXPECT_EQ(Fields(Decipher(file.left(150)), false),
              (QStringList{"DOM", "L-alpha", "winpass", "Taro Yamada", "first, with comma"}));
    EXPECT_EQ(Fields(Decipher(file.mid(150)), false), (QStringList{"DOM", "L-beta", "winpass", "Taro Yamada", ""}));
    EXPECT_EQ(QFile(chosen).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(QDir(m_world.File("out")).entryList(QDir::Files), QStringList{"regs.KAVLE"});  // no leftovers
}

TEST_F(LogonFileTest, PerUserFilesOfFormat50EachHaveTheirHeader)
{
    SetLogonFormat("50");
    const QString folder = m_world.File("each");
    QDir().mkpath(folder);
    m_ui.service.PushFile(folder);
    m_ui.service.PushAnswer(MsgYes);
    ASSERT_TRUE(form->CreateLogonFiles(LogonFileMode::EachUser));
    EXPECT_EQ(m_ui.service.Events().back().kind, RecordingUiService::Event::Folder);
    EXPECT_EQ(m_ui.service.Events().back().path, folder);
    for (const char* name : {"L-alpha-alpha.kavle", "L-beta-beta.kavle"}) {
        const QByteArray file = test::ReadAll(QDir(folder).filePath(name));
        ASSERT_EQ(file.size(), 10 + 156) << name;
        EXPECT_EQ(file.left(10), QByteArray("5\0\0\0\0\0\0\0\0\0", 10));
        EXPECT_EQ(Fields(Decipher(file.mid(10)), true).at(1), QString::fromLatin1(name).section(u'-', 0, 1));
    }
}

TEST_F(LogonFileTest, RefusalsSelectTheRowAndWriteNothing)
{
    // Nothing checked.
    View()->CheckAll(false);
    EXPECT_FALSE(form->CreateLogonFiles(LogonFileMode::AllUsers));
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList{"ログオンユーザー登録を行うユーザーを選択してください。"});
    EXPECT_TRUE(form->findChild<QPushButton*>("Btn_SelectAll")->isEnabled());
    EXPECT_FALSE(form->findChild<QPushButton*>("Btn_DeselectAll")->isEnabled());

    // Cancelling the save dialog ends silently.
    View()->CheckAll(true);
    m_ui.service.Clear();
    m_ui.service.PushFile(QString());
    EXPECT_FALSE(form->CreateLogonFiles(LogonFileMode::AllUsers));
    EXPECT_TRUE(m_ui.service.MessageTexts().isEmpty());

    // A second user with alpha's logon name: one file for all refuses it and
    // selects the second row; one file per user writes both files.
    IssueUser(QStringLiteral("delta"), QStringLiteral("L-alpha"));
    form->Btn_SearchClick();
    m_ui.service.Clear();
    EXPECT_FALSE(form->CreateLogonFiles(LogonFileMode::AllUsers));
    EXPECT_EQ(m_ui.service.MessageTexts(),
              QStringList{"ユーザー名 L-alpha が複数選択されているため、ファイルを作成できません。"});
    EXPECT_EQ(View()->SelectedRow(), 2);
    const QString folder = m_world.File("each");
    QDir().mkpath(folder);
    m_ui.service.PushFile(folder);
    EXPECT_TRUE(form->CreateLogonFiles(LogonFileMode::EachUser));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"L-alpha-alpha.kavle", "L-alpha-delta.kavle", "L-beta-beta.kavle"}));

    // A logon user name that is no file name is refused before any file is written.
    IssueUser(QStringLiteral("gamma"), QStringLiteral("../gamma"));
    form->Btn_SearchClick();
    m_ui.service.Clear();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    m_ui.service.PushFile(folder);
    EXPECT_FALSE(form->CreateLogonFiles(LogonFileMode::EachUser));
    EXPECT_EQ(m_ui.service.MessageTexts(),
              QStringList{"ユーザー名 ../gamma はファイル名に使用できない文字を含むため、ファイルを作成できません。"});
    EXPECT_EQ(form->Rows().Get(View()->SelectedRow()).FKavUserName, "gamma");
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(m_world.Path()).entryList({"*.kavle"}, QDir::Files).isEmpty());
}

// The rules of the file names, on the list alone.
TEST(LogonFileNames, RefusedNamesAndClashes)
{
    struct Case {
        QString logonUser;
        QString kavUser;
        QString expected;  // empty: refused
    };
    const Case cases[] = {
        {"taro", "t1", "taro-t1.kavle"},
        {"山田", "yamada", "山田-yamada.kavle"},
        {"..", "x", ""},
        {"x", ".", ""},
        {"a/b", "x", ""},
        {"a\\b", "x", ""},
        {"a:b", "x", ""},
        {"a*b", "x", ""},
        {"a\tb", "x", ""},
        {"taro", "a?", ""},
    };
    for (const Case& c : cases) {
        QString name;
        QString message;
        EXPECT_EQ(LogonUserFileName(c.logonUser, c.kavUser, name, message), !c.expected.isEmpty())
            << c.logonUser.toStdString();
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(name, c.expected);
        } else {
            EXPECT_EQ(message, QStringLiteral("ユーザー名 %1 はファイル名に使用できない文字を含むため、ファイルを作成できません。")
                                   .arg(c.logonUser));
        }
    }

    // Two rows of one run with the same logon user: one file for all refuses
    // them, one file per user accepts them unless the register names clash too.
    TLogonDataList list;
    for (const auto& [kav, logon] : {std::pair{"k1", "same"}, {"k2", "same"}, {"k3", "other"}}) {
        TLogonDataItem item;
        item.FKavUserName = kav;
        item.FUserName = logon;
        list.Add(item);
    }
    EXPECT_EQ(FindDuplicateLogonUser(list), 1);
    int row = -1;
    QString message;
    EXPECT_TRUE(CheckLogonUserFileNames(list, row, message));
    list.Get(2).FKavUserName = "k1";
    list.Get(2).FUserName = "same";
    EXPECT_FALSE(CheckLogonUserFileNames(list, row, message));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(message, "ユーザー名 same のファイル名 same-k1.kavle が重複するため、ファイルを作成できません。");
    list.Get(0).FChecked = false;  // unchecked rows take no part
    EXPECT_TRUE(CheckLogonUserFileNames(list, row, message));
    EXPECT_EQ(FindDuplicateLogonUser(list), 2);
    list.Get(1).FChecked = false;
    EXPECT_EQ(FindDuplicateLogonUser(list), -1);

    EXPECT_EQ(WithLogonFileExtension("a/b.KAVLE"), "a/b.KAVLE");
    EXPECT_EQ(WithLogonFileExtension("a/b.txt"), "a/b.txt.kavle");
    EXPECT_EQ(WithLogonFileExtension("a/b"), "a/b.kavle");
}

}  // namespace
}  // namespace kav
