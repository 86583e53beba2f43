#include "datashift/conversion_run.h"

#include "core/text/code_page.h"
#include "core/ui/kav_ui.h"
#include "tests/datashift/memory_target.h"
#include "tests/datashift/qstring_print.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QHash>

namespace kav::datashift {
namespace {

// A line of 42 items: a user with standard area 1 and, in item 22, a secret.
QByteArray UserLine(const QString& serial, const QString& name, const QString& secret = "pw12345678")
{
    QStringList items(kDbInfoItemCount);
    items[0] = serial;
    items[1] = name;
    items[2] = "AREA1";
    items[4] = "OP1";
    items[5] = "20301231";
    items[6] = "111111111";
    items[22] = secret;
    return *EncodeCodePage(items.join(u','), kCodePageAnsi);
}

class ConversionRun : public ::testing::Test {
protected:
    QString Input(const QByteArray& content)
    {
        const QString path = world.File("users.csv");
        EXPECT_TRUE(test::WriteAll(path, content));
        return path;
    }
    ConversionOutcome Run(const QString& path) { return ConvertDbInfoFile(path, target, progress); }

    test::TempWorld world;
    ScopedRecordingUi ui;
    MemoryTarget target;
    CountingProgress progress;
};

TEST_F(ConversionRun, ValidLinesAreStoredWithoutAnErrorFile)
{
    const QString path = Input(UserLine("0123456789ABCDEF", "ito") + "\r\n" + UserLine("", "kato") + "\r\n" +
                               UserLine("FEDCBA9876543210", "山田"));
    const auto outcome = Run(path);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.registered, 3);
    EXPECT_EQ(target.stored.size(), 3u);
    EXPECT_EQ(target.stored[2].userName, "山田");
    EXPECT_FALSE(QFile::exists(ErrorFilePath(path)));
    EXPECT_TRUE(ui.service.MessageTexts().isEmpty());
    EXPECT_EQ(progress.lines, 3);
    EXPECT_EQ(progress.ended, 1);
    EXPECT_EQ(target.optimized, 1);
    EXPECT_FALSE(target.inBatch);
}

TEST_F(ConversionRun, RefusedLinesGoToTheErrorFileWithoutTheirSecrets)
{
    ui.service.PushAnswer(MsgYes);
    const QString path =
        Input(UserLine("0123456789ABCDEF", "ito") + "\n" + "\n" + UserLine("0123456789abcdef", "sato", "ownerSecret") +
              "\n" + UserLine("", "ITO", "x") + "\n" + UserLine("", "fail") + "\n" + UserLine("", "kato"));
    target.failNames = QStringList{"fail"};
    const auto outcome = Run(path);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.registered, 2);  // ito, kato
    EXPECT_EQ(outcome.refused, 4);

    const QByteArray errors = test::ReadAll(ErrorFilePath(path));
    const QString text = *DecodeCodePage(errors, kCodePageAnsi);
    const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "項目数が正しくありません（2行目）,");  // an empty line is known by its place
    EXPECT_TRUE(lines[1].startsWith("すでに同じシリアル番号が登録されています,0123456789abcdef,sato,"));
    EXPECT_TRUE(lines[2].startsWith("すでに同じKavユーザー名が登録されています。,,ITO,"));
    EXPECT_TRUE(lines[3].startsWith("ユーザーの登録に失敗しました。,,fail,"));
    EXPECT_FALSE(text.contains("ownerSecret"));
    EXPECT_FALSE(text.contains("pw12345678"));
    EXPECT_TRUE(lines[1].contains(",********,"));

    const auto messages = ui.service.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Kav DB Converter");
    EXPECT_EQ(messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(messages[0].buttons, unsigned(MsgYes | MsgNo));
    EXPECT_EQ(messages[0].text, "読み込みに失敗したデータをログファイルに出力しました。\r\n\r\n" + ErrorFilePath(path) +
                                    "\r\n\r\nファイルの場所を表示しますか？");
    ASSERT_EQ(ui.service.Events().back().kind, RecordingUiService::Event::Folder);
    EXPECT_EQ(ui.service.Events().back().path, world.Path());
}

TEST_F(ConversionRun, AllRefusedGivesFalseAndASecondRunReplacesTheErrorFile)
{
    target.registeredNames = QStringList{"ito"};
    const QString path = Input(UserLine("", "ito"));
    ASSERT_TRUE(test::WriteAll(ErrorFilePath(path),
                               "old content that is longer than the new one\r\n"
                               "second old line that must disappear\r\n"));
    const auto outcome = Run(path);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.registered, 0);
    const QByteArray errors = test::ReadAll(ErrorFilePath(path));
    EXPECT_FALSE(errors.contains("old"));
    EXPECT_EQ(ui.service.MessageTexts().size(), 1);
}

TEST_F(ConversionRun, FilesThatCannotBeConvertedAreRefusedBeforeAnything)
{
    const QString utf8 = Input("\xEF\xBB\xBF" + UserLine("", "ito"));
    auto outcome = Run(utf8);
    EXPECT_TRUE(outcome.fileRefused);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.message,
              "この文字コードで作成されたファイルには未対応です。\r\nShift_JIS形式でファイルを再作成してください。");
    EXPECT_EQ(progress.begun, 0);
    EXPECT_FALSE(target.inBatch);

    outcome = Run(world.File("missing.csv"));
    EXPECT_TRUE(outcome.fileRefused);
    EXPECT_EQ(outcome.message, "DB情報ファイルのオープンに失敗しました。");
}

TEST_F(ConversionRun, AFailedCommitIsReportedAndTheRunIsNotASuccess)
{
    target.failCommit = true;
    const auto outcome = Run(Input(UserLine("", "ito")));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.registered, 0) << "the one transaction held the line";
    EXPECT_EQ(ui.service.MessageTexts(),
              QStringList{"commit failed\r\n\r\n1件のデータはデータベースに登録されていません。"});
}

}  // namespace
}  // namespace kav::datashift
