// The conversion from its window while the disk fills part way through the
// error file of the refused lines (its first byte, its middle, its last
// byte): the error file is whole or absent, it is offered only when whole,
// the run says the write failed otherwise, and the same run completes once
// the space is back.

#include "datashift/conversion_run.h"
#include "datashift/ui/dti_main_form.h"
#include "core/text/csv_file.h"
#include "tests/datashift/converter_db_fixture.h"
#include "tests/support/gui_app.h"
#include "tests/support/plain_file_limit.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

namespace kav::datashift {
namespace {

using namespace test_fixture;

class ConverterOnFillingDisk : public ConverterDb {
protected:
    void SetUp() override
    {
        ConverterDb::SetUp();
        test::GuiApp();
    }
    // A new database from input through the window; what it said.
    QStringList ConvertThroughWindow(const QString& input, const QString& db)
    {
        QFile::remove(db);
        TFormDtIMain form;
        form.findChild<QLineEdit*>("Ed_ReadDB")->setText(input);
        form.findChild<QLineEdit*>("Ed_NewDBName")->setText(db);
        ui.service.Clear();
        form.findChild<QPushButton*>("Btn_Exec")->click();
        EXPECT_TRUE(form.isEnabled());
        return ui.service.MessageTexts();
    }
    static bool AnyStartsWith(const QStringList& texts, const QString& start)
    {
        return std::any_of(texts.begin(), texts.end(), [&](const QString& text) { return text.startsWith(start); });
    }

    test::PlainFileLimit limit;  // before the run opens its database
};

TEST_F(ConverterOnFillingDisk, TheErrorFileIsWholeOrAbsentAndOfferedOnlyWhenWhole)
{
    const QString input = Input({FullLine("", "line0001"), "refused one", "refused two", "refused three",
                                 FullLine("", "line0002")});
    const QString db = world.File("filling.kvdb");
    const QString errors = ErrorFilePath(input);
    const QString offered = QStringLiteral("読み込みに失敗したデータをログファイルに出力しました。");
    QStringList shown = ConvertThroughWindow(input, db);
    ASSERT_TRUE(AnyStartsWith(shown, offered)) << shown.join('|').toStdString();
    const QByteArray whole = test::ReadAll(errors);
    const QByteArray former = "an earlier error file\r\n";
    limit.ForEachCut(
        whole.size(), [&] { ASSERT_TRUE(test::WriteAll(errors, former)); },
        [&] { shown = ConvertThroughWindow(input, db); },
        [&] {
            EXPECT_TRUE(test::WholeOrAbsent(errors, {former, whole}, true));
            if (test::ReadAll(errors) != whole) {
                EXPECT_FALSE(AnyStartsWith(shown, offered)) << "an error file offered that is not whole";
                EXPECT_TRUE(shown.join('|').contains(kErrorFileWriteFailed)) << shown.join('|').toStdString();
            }
            shown = ConvertThroughWindow(input, db);
            EXPECT_TRUE(AnyStartsWith(shown, offered)) << shown.join('|').toStdString();
            EXPECT_EQ(test::ReadAll(errors), whole);
        });
}

}  // namespace
}  // namespace kav::datashift
