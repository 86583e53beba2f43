// Emergency logon codes end to end: the code and password of a date checked
// against the simulated makers, the multi-day code list with its log line,
// and a failure in the middle of the days.

#include "card/qdv/kav_qdv_passwords.h"
#include "core/binding/kav_lib.h"
#include "core/log/kav_emergency_log.h"
#include "core/log/kav_log_paths.h"
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"
#include "remote/emergency_codes.h"
#include "remote/ui/check_list_view.h"
#include "remote/ui/logon_pass_form.h"
#include "tests/remote/logon_fixture.h"
#include "tests/support/test_support.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <array>
#include <cstring>

namespace kav {
namespace {

QString CodeOf(const char* mmddyyyy, const char* computer)
{
    std::array<char, 65> pc{};
    std::strncpy(pc.data(), computer, 64);
    std::array<char, 9> out{};
    EXPECT_EQ(proc::KavQloMakeEmergencyCode2(mmddyyyy, reinterpret_cast<const uint8_t*>(gStartupKeyId), pc.data(),
                                             out.data()),
              0);
    return QString::fromLatin1(out.data());
}

QString PasswordOf(const char* mmddyyyy, const char* logonUser)
{
    std::array<char, kEmergencyPasswordBuffer> out{};
    TKavResult result;
    EXPECT_EQ(MakeEmergencyPass(QByteArrayView(mmddyyyy, 8), logonUser, out, "winpass", false, result), 0u);
    return QString::fromLatin1(out.data());
}

class LogonPassTest : public test::LogonDbTest {
protected:
    void SetUp() override
    {
        LogonDbTest::SetUp();
        IssueUser(QStringLiteral("alpha"), QStringLiteral("L-alpha"));
        IssueUser(QStringLiteral("beta"), QStringLiteral("L-beta"));
        ClearCurrentUserRecords();  // as the command leaves it without a selected row
        m_ui.service.Clear();
    }
    void Open(const QString& presetLogonUser)
    {
        form = std::make_unique<TFormLogonPass>();
        form->SetCreateCondition(presetLogonUser);
        form->show();
        form->findChild<QDateEdit*>("DtPicker_PWDate")->setDate(QDate(2024, 12, 31));
        Edit("Ed_PCName")->setText(QStringLiteral("PC-01 "));
    }
    void TearDown() override
    {
        form.reset();
        LogonDbTest::TearDown();
    }
    QLineEdit* Edit(const char* name) const { return form->findChild<QLineEdit*>(name); }
    CheckListView* View() const { return form->findChild<CheckListView*>("ListView_LogonUsers"); }
    QStringList LogLines() const
    {
        const QDir folder(QDir(gDataFolder).filePath("Emg Log Files"));
        const QStringList files = folder.entryList(QDir::Files);
        if (files.size() != 1) {
            return {};
        }
        return QString::fromUtf8(test::ReadAll(folder.filePath(files.first()))).split("\r\n", Qt::SkipEmptyParts);
    }

    std::unique_ptr<TFormLogonPass> form;
};

TEST_F(LogonPassTest, OneDateForTheSelectedUser)
{
    Open(QStringLiteral("L-beta"));
    EXPECT_EQ(Edit("Ed_LogonUser")->text(), "L-beta");
    EXPECT_FALSE(Edit("Ed_Days")->isVisible());
    EXPECT_FALSE(Edit("Ed_UrgPass")->isEnabled());
    form->Btn_SearchClick();
    ASSERT_EQ(form->Rows().Count(), 1);
    View()->selectRow(0);
    EXPECT_EQ(Edit("Ed_ShowLogonUser")->text(), "L-beta");
    EXPECT_TRUE(Edit("Ed_UrgPass")->isEnabled());
    EXPECT_FALSE(Edit("Ed_ExtCode")->isEnabled());  // the password is not generated automatically

    ASSERT_TRUE(form->Btn_ExecClick()) << m_ui.service.MessageTexts().join("|").toStdString();
    EXPECT_EQ(Edit("Ed_UrgCode")->text(), CodeOf("12312024", "PC-01"));
    EXPECT_EQ(Edit("Ed_UrgCode")->text().size(), 8);
    EXPECT_EQ(Edit("Ed_UrgPass")->text(), PasswordOf("12312024", "L-beta"));
    EXPECT_TRUE(m_ui.service.MessageTexts().isEmpty());
    EXPECT_FALSE(QDir(QDir(gDataFolder).filePath("Emg Files")).exists());
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(",2024/12/31,L-beta,\"PC-01 \"")) << log[0].toStdString();
}

TEST_F(LogonPassTest, SeveralDaysGoToTheOwnerOnlyCodeList)
{
    gEmgPasswordMultiDate = true;
    Open(QString());
    EXPECT_TRUE(Edit("Ed_Days")->isVisible());
    form->Btn_SearchClick();
    ASSERT_EQ(form->Rows().Count(), 2);
    View()->selectRow(0);
    Edit("Ed_Days")->setText("3");
    m_ui.service.PushAnswer(MsgNo);
    ASSERT_TRUE(form->Btn_ExecClick()) << m_ui.service.MessageTexts().join("|").toStdString();

    const QString path = QDir(gDataFolder).filePath("Emg Files/L-alpha-20241231-3.csv");
    EXPECT_EQ(m_ui.service.MessageTexts(),
              QStringList{"指定された日数分のログオン緊急パスワードのファイルを作成しました。\r\n\r\n" + path +
                          "\r\n\r\nファイルの場所を表示しますか？"});
    const QByteArray expected = "\xEF\xBB\xBF" + ("20241231," + CodeOf("12312024", "PC-01") + "," +
                                                  PasswordOf("12312024", "L-alpha") + "\r\n" + "20250101," +
                                                  CodeOf("01012025", "PC-01") + "," + PasswordOf("01012025", "L-alpha") +
                                                  "\r\n" + "20250102," + CodeOf("01022025", "PC-01") + "," +
                                                  PasswordOf("01022025", "L-alpha") + "\r\n")
                                                     .toUtf8();
    EXPECT_EQ(test::ReadAll(path), expected);
    EXPECT_EQ(QFile(path).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(",\"2024/12/31 - 2025/01/02\",L-alpha,\"PC-01 \"")) << log[0].toStdString();
}

TEST_F(LogonPassTest, AFailureMidwayKeepsAndLogsTheDaysMade)
{
    gEmgPasswordMultiDate = true;
    Open(QString());
    Edit("Ed_Days")->setText("3");
    ASSERT_EQ(KavSimInject("KavQloMakeEmergencyCode2", 2, "0080"), KAV_SIM_OK);
    EXPECT_FALSE(form->Btn_ExecClick());  // no row: the code alone
    ASSERT_EQ(m_ui.service.MessageTexts().size(), 1);
    EXPECT_TRUE(m_ui.service.MessageTexts()[0].contains("0080")) << m_ui.service.MessageTexts()[0].toStdString();
    EXPECT_EQ(Edit("Ed_UrgCode")->text(), CodeOf("12312024", "PC-01"));
    EXPECT_TRUE(Edit("Ed_UrgPass")->text().isEmpty());

    const QString path = QDir(gDataFolder).filePath("Emg Files/20241231-3.csv");
    EXPECT_EQ(test::ReadAll(path), "\xEF\xBB\xBF" + ("20241231," + CodeOf("12312024", "PC-01") + ",\r\n").toUtf8());
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].endsWith(",2024/12/31,,\"PC-01 \"")) << log[0].toStdString();

    // A failure on the first day makes nothing: no list, no log line.
    m_ui.service.Clear();
    ASSERT_EQ(KavSimInject("KavQloMakeEmergencyCode2", 1, "0080"), KAV_SIM_OK);
    Edit("Ed_Days")->setText("2");
    EXPECT_FALSE(form->Btn_ExecClick());
    EXPECT_FALSE(QFile::exists(QDir(gDataFolder).filePath("Emg Files/20241231-2.csv")));
    EXPECT_EQ(LogLines().size(), 1);
}

// The codes are made and shown, but a log line that cannot be written
// leaves their handing out on record nowhere: the run says so.
TEST_F(LogonPassTest, ALogLineThatCannotBeWrittenIsShown)
{
    Open(QString());
    // Something else holds the day's log name, as a full disk refuses the line.
    ASSERT_TRUE(QDir().mkpath(EmergencyLogPath(gDataFolder, CurrentDateTime().date())));
    EXPECT_TRUE(form->Btn_ExecClick());
    EXPECT_EQ(Edit("Ed_UrgCode")->text(), CodeOf("12312024", "PC-01"));
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList{kEmergencyLogWriteFailed});
}

TEST_F(LogonPassTest, ALogonNameWithPathPartsWritesNoCodeList)
{
    gEmgPasswordMultiDate = true;
    const QDir data(gDataFolder);
    for (const char* name : {"../gamma", "sub/delta", "..", "x\\y", "c:eps"}) {
        SCOPED_TRACE(name);
        IssueUser(QStringLiteral("k%1").arg(int(std::strlen(name))), QString::fromUtf8(name));
        Open(QString::fromUtf8(name));
        form->Btn_SearchClick();
        ASSERT_EQ(form->Rows().Count(), 1);
        View()->selectRow(0);
        Edit("Ed_Days")->setText("2");
        m_ui.service.Clear();
        EXPECT_FALSE(form->Btn_ExecClick());
        EXPECT_EQ(m_ui.service.MessageTexts(),
                  QStringList{QStringLiteral("ユーザー名 %1 はファイル名に使用できない文字を含むため、"
                                             "ファイルを作成できません。")
                                  .arg(QString::fromUtf8(name))});
        EXPECT_TRUE(LogLines().isEmpty()) << "nothing was made";
    }
    // Nothing was written anywhere: not in "Emg Files", not beside or above it.
    EXPECT_TRUE(QDir(data.filePath("Emg Files")).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(data.entryList({"*.csv"}, QDir::Files).isEmpty());
    EXPECT_TRUE(QDir(data.filePath("..")).entryList({"*gamma*"}).isEmpty());
}

TEST_F(LogonPassTest, ChecksBeforeTheRun)
{
    gSettings.stored.emgComputerNameRequired = 1;
    Open(QString());
    Edit("Ed_PCName")->setText("  ");
    EXPECT_FALSE(form->Btn_ExecClick());
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList{"コンピュータ名を入力してください。"});
    EXPECT_TRUE(LogLines().isEmpty());

    m_ui.service.Clear();
    Edit("Ed_PCName")->setText("PC-\U0001F600");
    EXPECT_FALSE(form->Btn_ExecClick());
    EXPECT_EQ(m_ui.service.MessageTexts(), QStringList{"コンピュータ名にUnicode文字を使用することはできません。"});

    struct Days {
        const char* text;
        int days;
    };
    for (const Days& d : {Days{"", 1}, Days{"0", 1}, Days{"abc", 1}, Days{"7", 7}, Days{"365", 365}}) {
        EXPECT_EQ(EmergencyDaysFromText(d.text), d.days) << d.text;
    }
    EXPECT_EQ(EmergencyListName("", QDate(2024, 1, 2), 5), "20240102-5.csv");
    EXPECT_EQ(EmergencyListLine(QDate(2024, 1, 2), "1234", "a\"b"), "20240102,1234,\"a\"\"b\"");
}

}  // namespace
}  // namespace kav
