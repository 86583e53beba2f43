#include "card/driver/kav_area_files.h"

#include <gtest/gtest.h>
#include <cstring>

#include "card/areas/kav_area_commands.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_carvo_state.h"
#include "card/records/kav_record_builders.h"
#include "tests/support/fifo_guard.h"
#include "tests/support/test_support.h"

#include <QDir>

namespace kav {
namespace {

class AreaFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearCarvoState();
        gAreaTaskCodes.fill(kTaskNothing);
        SetField(gIssueHead.currentIssuer, "QX-PR-MT");
        SetField(gUpdateHead.currentIssuer, "current-1");
    }
    QString Write(const QString& name, const QByteArray& data)
    {
        const QString path = world.File(name);
        EXPECT_TRUE(test::WriteAll(path, data));
        return path;
    }
    test::TempWorld world;
};

TEST_F(AreaFiles, UserAreaFile)
{
    TKavUserAreaRec rec{};
    QString message;
    gAreaTaskCodes[AreaUArea] = kTaskIssue;
    EXPECT_TRUE(LoadUserAreaFile("   ", rec, message));
    EXPECT_EQ(FieldText(rec.head.currentIssuer), "QX-PR-MT");

    QByteArray account("KAV Application Logon\0", 22);
    account.append(QByteArray(256 - 22, 'h')).append(QByteArray(512, 'A')).append(QByteArray(300, 'B'));
    gAreaTaskCodes[AreaUArea] = kTaskUpdate;
    ASSERT_TRUE(LoadUserAreaFile(" " + Write("account.dat", account) + " ", rec, message));
    EXPECT_EQ(FieldText(rec.head.currentIssuer), "current-1");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rec.blocks[1]), 512), QByteArray(512, 'A'));
    // A short file leaves the rest zero.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rec.blocks[2]), 512),
              QByteArray(300, 'B') + QByteArray(212, '\0'));

    EXPECT_FALSE(LoadUserAreaFile(world.File("missing.dat"), rec, message));
    EXPECT_EQ(message, "ユーザーエリア ファイルの読み込みに失敗しました。");
    EXPECT_FALSE(LoadUserAreaFile(Write("other.dat", "KAV Application Logon2"), rec, message));
    EXPECT_EQ(message, "ユーザーエリア ファイル情報が正しくありません。");
}

TEST_F(AreaFiles, ExtensionAreaFile)
{
    TKavExtAreaRec rec{};
    QString message;
    QByteArray file = QByteArray("EXTNAME").leftJustified(16, ' ') + QByteArray(kExtFileSize - 16, 'd');
    gAreaTaskCodes[AreaExt2] = kTaskIssue;
    ASSERT_TRUE(LoadExtAreaFile(Write("ext.dat", file), rec, AreaExt2, message));
    EXPECT_EQ(FieldText(rec.head.currentIssuer), "QX-PR-MT");
    EXPECT_EQ(QByteArray(rec.areaName, 7), "EXTNAME");

    const struct {
        QString path;
        int area;
        const char* message;
    } cases[] = {
        {"  ", AreaExt1, "拡張エリア1 ファイルパスを入力してください。"},
        {world.File("missing"), AreaExt3, "拡張エリア3 ファイルの読み込みに失敗しました。"},
        {Write("short", file.left(kExtFileSize - 1)), AreaExt2, "拡張エリア2 ファイルのデータが足りません。"},
        {Write("noname", QByteArray(16, ' ') + file.mid(16)), AreaExt1,
         "拡張エリア1 ファイルにエリア名称が設定されていません。"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(LoadExtAreaFile(c.path, rec, c.area, message));
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
}

TEST_F(AreaFiles, WhatIsNoRegularFileIsRefusedAtOnce)
{
    test::FifoGuard fifo(world.File("pipe.dat"));
    ASSERT_TRUE(fifo.Made());
    ASSERT_TRUE(QDir().mkpath(world.File("folder.dat")));
    gAreaTaskCodes[AreaUArea] = kTaskIssue;
    gAreaTaskCodes[AreaExt1] = kTaskIssue;
    for (const QString& path : {world.File("pipe.dat"), QStringLiteral("/dev/zero"), world.File("folder.dat")}) {
        TKavUserAreaRec uarea{};
        TKavExtAreaRec ext{};
        QString message;
        EXPECT_FALSE(LoadUserAreaFile(path, uarea, message));
        EXPECT_EQ(message, "ユーザーエリア ファイルの読み込みに失敗しました。") << path.toStdString();
        EXPECT_FALSE(LoadExtAreaFile(path, ext, AreaExt1, message));
        EXPECT_EQ(message, "拡張エリア1 ファイルの読み込みに失敗しました。") << path.toStdString();
    }
    EXPECT_FALSE(fifo.Released()) << "waited for the FIFO";
}

}  // namespace
}  // namespace kav
