#include "card/areas/kav_key_name_file.h"
#include "card/ui/key_forms/key_name_form.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/text/code_page.h"
#include "core/ui/kav_ui.h"
#include "core/users/kav_area_catalogue.h"
#include "tests/card/card_sim_fixture.h"
#include "tests/support/gui_app.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstring>

namespace kav::test {
namespace {

class KeyNameFileTest : public CardSimTest {
protected:
    void SetUp() override
    {
        CardSimTest::SetUp();
        std::memcpy(gStartupKeyId, "STARTKEY", 8);
    }

    static KeyNameSlots Slots(const QByteArray& area, const QList<QByteArray>& names)
    {
        KeyNameSlots input;
        input[0] = area;
        for (int i = 0; i < names.size() && i < 9; ++i) {
            input[std::size_t(i) + 1] = names[i];
        }
        return input;
    }

    QTemporaryDir m_dir;
};

TEST_F(KeyNameFileTest, RoundTripThroughTheFileAndItsName)
{
    TKavKeyNameRec record;
    ASSERT_EQ(EncodeKeyNameData(Slots("Office", {"Door", "Gate", "", "Lab"}), record), 0u);
    const QString path = KeyNameFilePath(m_dir.path(), QStringLiteral("Office"));
    EXPECT_TRUE(path.endsWith("/KAV_Office.kvk"));
    QString message;
    ASSERT_TRUE(WriteKeyNameFile(path, record, message));
    EXPECT_EQ(QFileInfo(path).size(), kKeyNameFileSize);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"KAV_Office.kvk"});  // no temporary left

    TKavKeyNameRec loaded;
    ASSERT_TRUE(ReadKeyNameFile(path, loaded, message));
    const QString area = AreaNameOfKeyNameFile(path);
    EXPECT_EQ(area, "Office");
    std::memcpy(loaded.areaName, "Office", 6);
    KeyNameSlots names;
    ASSERT_EQ(DecodeKeyNameData(loaded, names), 0u);
    EXPECT_EQ(names[0], "Office");
    EXPECT_EQ(names[1], "Door");
    EXPECT_EQ(names[2], "Gate");
    EXPECT_EQ(names[3], "");
    EXPECT_EQ(names[4], "Lab");

    // Under another area name the same block gives other names.
    TKavKeyNameRec renamed = loaded;
    std::memset(renamed.areaName, 0, sizeof renamed.areaName);
    std::memcpy(renamed.areaName, "Annex", 5);
    KeyNameSlots other;
    if (DecodeKeyNameData(renamed, other) == 0) {
        EXPECT_NE(other[1], "Door");
    }
}

TEST_F(KeyNameFileTest, OwnChecksRefuseNamesThatDoNotFit)
{
    TKavKeyNameRec record;
    EXPECT_EQ(EncodeKeyNameData(Slots("", {}), record), 0x80000u | 0x8056u);
    EXPECT_EQ(gResult.Location, 0x0B000001u);
    EXPECT_EQ(EncodeKeyNameData(Slots(QByteArray(17, 'A'), {}), record), 0x80000u | 0x8056u);
    EXPECT_EQ(EncodeKeyNameData(Slots("Office", {"", QByteArray(17, 'k')}), record), 0x80000u | 0x8060u);
    EXPECT_EQ(gResult.Location, 0x0B000002u);
    // A 16-byte name fills its slot exactly and comes back whole.
    ASSERT_EQ(EncodeKeyNameData(Slots("Office", {QByteArray(16, 'k')}), record), 0u);
    KeyNameSlots names;
    ASSERT_EQ(DecodeKeyNameData(record, names), 0u);
    EXPECT_EQ(names[1], QByteArray(16, 'k'));

    // All names empty: the deciphered block is all zeros.
    ASSERT_EQ(EncodeKeyNameData(Slots("Office", {}), record), 0u);
    ASSERT_EQ(DecodeKeyNameData(record, names), 0u);
    for (int i = 1; i < 10; ++i) {
        EXPECT_TRUE(names[std::size_t(i)].isEmpty());
    }
}

TEST_F(KeyNameFileTest, AreaNameRulesForWritingAndLoading)
{
    EXPECT_TRUE(CheckKeyNameAreaName(QStringLiteral("営業部第一課会議")).isEmpty());  // eight full-width
    EXPECT_TRUE(CheckKeyNameAreaName(QStringLiteral("営業部第一課会議室")).startsWith("エリア名称の文字数"));
    EXPECT_TRUE(CheckKeyNameAreaName(QStringLiteral("Off;ce")).contains("キー名称ファイルを作成できません"));
    EXPECT_TRUE(CheckKeyNameAreaName(QStringLiteral("Office")).isEmpty());

    EXPECT_TRUE(IsUsableAreaName(QStringLiteral("Office")));
    EXPECT_TRUE(IsUsableAreaName(QStringLiteral("営業部第一課会議")));
    EXPECT_FALSE(IsUsableAreaName(QString()));
    EXPECT_FALSE(IsUsableAreaName(QStringLiteral("営業部第一課会議室")));  // 18 bytes
    EXPECT_FALSE(IsUsableAreaName(QStringLiteral("Off😀")));             // not in code page 932
    EXPECT_EQ(AreaNameOfKeyNameFile("/x/KAV_.kvk"), QString());
    EXPECT_EQ(AreaNameOfKeyNameFile("/x/KAV_Lab 2.kvk"), "Lab 2");
}

TEST_F(KeyNameFileTest, WriteFailuresLeaveNoFile)
{
    TKavKeyNameRec record;
    QString message;
    const QString missing = m_dir.filePath("missing/KAV_Office.kvk");
    EXPECT_FALSE(WriteKeyNameFile(missing, record, message));
    EXPECT_EQ(message, "キー名称ファイルの作成に失敗しました。");
    EXPECT_FALSE(QFile::exists(missing));

    const QString shortFile = m_dir.filePath("KAV_Short.kvk");
    ASSERT_TRUE(WriteAll(shortFile, QByteArray(100, 'x')));
    EXPECT_FALSE(ReadKeyNameFile(shortFile, record, message));
    EXPECT_EQ(message, "キー名称ファイルのデータの読み込みに失敗しました。");
    EXPECT_FALSE(ReadKeyNameFile(m_dir.filePath("KAV_None.kvk"), record, message));
    EXPECT_EQ(message, "キー名称ファイルのオープンに失敗しました。");
}

// The dialog: a file is written from the edits, loaded back into a fresh
// dialog, and its area name joins the combo; a file whose name gives no
// usable area name is refused.
TEST_F(KeyNameFileTest, DialogWritesLoadsAndRefusesABadFileName)
{
    GuiApp();
    ScopedRecordingUi ui;
    TKavAreaNameRow office;
    std::memcpy(office.areaname, "Office", 6);
    gAreaNameList.Clear();
    gAreaNameList.Add(office);

    TFormKeyName form;
    form.show();
    auto* combo = form.findChild<QComboBox*>("Comb_AreaName");
    ASSERT_EQ(combo->count(), 1);
    EXPECT_EQ(combo->currentText(), "Office");
    form.findChild<QLineEdit*>("Ed_Key0Name")->setText("Front door");
    form.findChild<QLineEdit*>("Ed_SaveFolder")->setText(m_dir.path());
    ui.service.PushAnswer(MsgNo);
    form.findChild<QPushButton*>("Btn_OK")->click();
    const QString path = m_dir.filePath("KAV_Office.kvk");
    ASSERT_TRUE(QFile::exists(path)) << ui.service.MessageTexts().join('|').toStdString();
    EXPECT_TRUE(ui.service.MessageTexts().last().startsWith("キー名称ファイルを作成しました。"));

    // Loaded under a name the combo does not hold yet.
    const QString copy = m_dir.filePath("KAV_Annex.kvk");
    TKavKeyNameRec record;
    ASSERT_EQ(EncodeKeyNameData(
                  Slots("Annex", {EncodeCodePage(QStringLiteral("共有キー0"), kCodePageAnsi).value(), "Side"}), record),
              0u);
    QString message;
    ASSERT_TRUE(WriteKeyNameFile(copy, record, message));
    TFormKeyName second;
    second.show();
    second.LoadKeyNameFile(copy);
    auto* combo2 = second.findChild<QComboBox*>("Comb_AreaName");
    EXPECT_EQ(combo2->count(), 2);
    EXPECT_EQ(combo2->currentText(), "Annex");
    EXPECT_EQ(second.findChild<QLineEdit*>("Ed_Key1Name")->text(), "Side");
    // Equal to its initial text but from a file: not grey.
    const QLineEdit* key0 = second.findChild<QLineEdit*>("Ed_Key0Name");
    EXPECT_EQ(key0->text(), "共有キー0");
    EXPECT_NE(key0->palette().color(QPalette::Text), QColor(0x99, 0x99, 0x99));

    ui.service.Clear();
    const QString bad = m_dir.filePath("KAV_.kvk");
    ASSERT_TRUE(QFile::copy(copy, bad));
    second.LoadKeyNameFile(bad);
    ASSERT_EQ(ui.service.MessageTexts().size(), 1);
    EXPECT_EQ(ui.service.MessageTexts()[0], "キー名称ファイルのファイル名からエリア名称を取得できません。");
    EXPECT_EQ(combo2->count(), 2);
    gAreaNameList.Clear();
}

}  // namespace
}  // namespace kav::test
