#include "card/remote_file/kav_remote_file.h"
#include "card/remote_file/kav_remote_write.h"
#include "core/state/kav_global_rows.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <cstring>

#include "card/areas/kav_area_commands.h"
#include "card/records/kav_card_fields.h"
#include "card/records/kav_carvo_state.h"
#include "core/binding/kav_lib.h"
#include "tests/card/fake_qdv.h"
#include "tests/support/test_support.h"
#include "tests/support/staged_files.h"
#include "core/state/kav_clock.h"
#include "core/users/kav_user_records.h"

namespace kav {
namespace {

uint16_t U16(const QByteArray& block, int offset)
{
    uint16_t v = 0;
    std::memcpy(&v, block.constData() + offset, 2);
    return v;
}

int32_t I32(const QByteArray& block, int offset)
{
    int32_t v = 0;
    std::memcpy(&v, block.constData() + offset, 4);
    return v;
}

QByteArray Bytes(const void* data, int size)
{
    return QByteArray(static_cast<const char*>(data), size);
}

bool AllZero(const QByteArray& bytes)
{
    return bytes.count('\0') == bytes.size();
}

QByteArray Decipher(const QByteArray& data, const QByteArray& key)
{
    QByteArray keyBuffer(32, '\0');
    std::memcpy(keyBuffer.data(), key.constData(), std::size_t(key.size()));
    QByteArray out(data.size(), '\0');
    char qdvNo[5] = {};
    char status[5] = {};
    EXPECT_EQ(proc::KavQdvNewDecipherDataAnyKey(
                  int32_t(data.size()), reinterpret_cast<const uint8_t*>(keyBuffer.constData()), 1, qdvNo,
                  reinterpret_cast<const uint8_t*>(data.constData()), reinterpret_cast<uint8_t*>(out.data()), status),
              0);
    return out;
}

class RemoteFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearCarvoState();
        m_user.kavUserName = "yamada";
        m_user.serial = "0123456789ABCDEF";
        m_user.updateWords = {1, 0, 0, 0, 1, 0, 0, 0, 0};
        m_user.versionMajor = 1;
        m_user.versionMinor = 2;
        m_user.versionRelease = 3;
        m_user.startupKey = "KEY-8BYT";
        m_user.fingerprint = 1;
        m_params = {"A1B2C3D4E5F60718", "execpass", "20240226", "7"};
        m_target.dataFolder = m_world.Path();
        m_target.today = QDate(2024, 2, 20);
    }

    // Builds the file and peels its three layers: the outer head, the main
    // block and the second block in plain text.
    struct Peeled {
        QByteArray head, main, second;
        qsizetype fileSize = 0;
    };
    Peeled WriteAndPeel(bool second = false)
    {
        QString message;
        QByteArray file;
        EXPECT_TRUE(BuildRemoteUpdateFile(m_user, second, m_params, m_target, m_path, file, message))
            << message.toStdString();
        const int L = RemoteBlockSize(m_user.format50);
        const QByteArray outer = Decipher(Decipher(file, "SsmtasET"), m_params.key);
        return {outer.left(19), Decipher(outer.mid(19, L), m_params.password),
                Decipher(outer.mid(19 + L, L), m_params.password), file.size()};
    }

    test::TempWorld m_world;
    test::ScopedFakeQdv m_qdv;
    RemoteUser m_user;
    RemoteParams m_params;
    RemoteTarget m_target;
    QString m_path;
};

TEST_F(RemoteFileTest, IssueOfStd1AndLogonUpdateInBothFormats)
{
    for (const bool f50 : {false, true}) {
        SCOPED_TRACE(f50 ? "50" : "40");
        const int D = f50 ? 3 : 0;
        m_user.format50 = f50;
        AreaCommands[AreaStd1] = kAreaCmdIssue;
        AreaCommands[AreaLogon] = kAreaCmdUpdate;
        SetField(gAreaRecords.std[0].areaName, "SALES");
        SetField(gAreaRecords.logon40.userName, "logon40");
        SetField(gAreaRecords.logon50.userName, "logon50");

        const Peeled p = WriteAndPeel();
        EXPECT_EQ(p.fileSize, f50 ? 14573 : 14567);
        EXPECT_EQ(QFileInfo(m_path).fileName(), "KD-yamada-0123456789ABCDEF-20240220(20240226-20240303).dat");
        EXPECT_EQ(QFileInfo(m_path).absolutePath(), QDir(m_world.Path()).filePath("Remote Files"));
        EXPECT_EQ(p.head, QByteArray("20240226\0"
                                     "7\0\0\0\0",
                                     14) +
                              QByteArray(f50 ? "5" : "4") + QByteArray(4, '\0'));

        const QByteArray& b = p.main;
        EXPECT_EQ(b.left(6), "yamada");
        EXPECT_EQ(b.mid(21, 16), "0123456789ABCDEF");
        EXPECT_EQ(U16(b, 38), 1);
        EXPECT_EQ(U16(b, 38 + 2 * 4), 1);
        EXPECT_EQ(U16(b, 38 + 2 * 1), 0);
        EXPECT_EQ(U16(b, 56), 2015);
        EXPECT_EQ(b.mid(58, 232), Bytes(&gAreaRecords.std[0], 232));
        for (const int offset : {290, 524, 758}) {
            EXPECT_EQ(U16(b, offset), 0);
            EXPECT_TRUE(AllZero(b.mid(offset + 2, 232)));
        }
        EXPECT_EQ(U16(b, 992), 2035);
        EXPECT_EQ(b.mid(994, 243 + D), f50 ? Bytes(&gAreaRecords.logon50, 246) : Bytes(&gAreaRecords.logon40, 243));
        for (const int offset : {1237, 2826, 4212, 5598}) {
            EXPECT_EQ(U16(b, offset + D), 0);
        }
        EXPECT_EQ(U16(b, 6984 + D), 2);
        EXPECT_EQ(U16(b, 6986 + D), 1);
        EXPECT_EQ(U16(b, 6988 + D), 2);
        EXPECT_EQ(U16(b, 6990 + D), 3);
        EXPECT_EQ(b.mid(6992 + D, 9), QByteArray("KEY-8BYT\0", 9));
        EXPECT_EQ(U16(b, 7001 + D), 1);
        EXPECT_TRUE(AllZero(b.mid(7003 + D)));  // no change of the fingerprint word: no password
        EXPECT_TRUE(AllZero(p.second));
    }
}

TEST_F(RemoteFileTest, PasswordChangeCarriesFlagsAndHeadInEverySlot)
{
    AreaCommandArray change = {1001, 1001, 1001, 1001, 1001, 1001, 1001, 1001, 1001};
    std::copy(std::begin(change), std::end(change), std::begin(AreaCommands));
    SetRunHeads(change, 304, false, "current-1", "newissuer", "owner-01");
    gPassChange.enable[AreaStd2] = kFlagSet;
    gPassChange.enable[AreaExt3] = kFlagSet;
    const Peeled p = WriteAndPeel();
    for (int area = 0; area < kAreaCount; ++area) {
        const int offset = RemoteCommandOffset(area, false);
        EXPECT_EQ(U16(p.main, offset), 1001);
        EXPECT_EQ(I32(p.main, offset + 2), -1);
        EXPECT_EQ(I32(p.main, offset + 6), -1);
        EXPECT_EQ(I32(p.main, offset + 10), area == AreaStd2 || area == AreaExt3 ? -1 : 0);
        EXPECT_EQ(p.main.mid(offset + 14, 51), Bytes(&gPassChange.head, 51));
    }
}

TEST_F(RemoteFileTest, FingerprintChangeAndForcedChangeDate)
{
    m_user.format50 = true;
    m_user.fingerprintChanged = true;
    AreaCommands[AreaStd1] = kAreaCmdDelete;
    SetRunHeads(AreaCommands, 300, true, "current-1", "newissuer", "owner-01");
    SetField(gAreaRecords.logon50.tail.pwChange.changeDate, "20000101");
    const Peeled p = WriteAndPeel(true);
    EXPECT_EQ(U16(p.main, 56), 3000);
    EXPECT_EQ(p.main.mid(58, 17), QByteArray("current-1").leftJustified(17, '\0'));
    EXPECT_EQ(p.main.mid(7260, 17), QByteArray("current-1").leftJustified(17, '\0'));

    const QByteArray& s = p.second;
    EXPECT_EQ(s.left(6), "yamada");
    for (int i = 0; i < kAreaCount; ++i) {
        EXPECT_EQ(U16(s, 38 + 2 * i), i == AreaLogon ? 1 : 0);
    }
    EXPECT_EQ(U16(s, 992), 2035);
    EXPECT_EQ(s.mid(994, 246), Bytes(&gAreaRecords.logon50, 246));
    EXPECT_EQ(s.mid(994 + 202, 8), "20000101");
    EXPECT_EQ(U16(s, 56), 0);
}

TEST_F(RemoteFileTest, DatesAndDateFolders)
{
    QDate start;
    QDate end;
    ASSERT_TRUE(RemoteValidity("20240226", "1", start, end));
    EXPECT_EQ(end, start);
    ASSERT_TRUE(RemoteValidity("20240226", "7", start, end));
    EXPECT_EQ(end, QDate(2024, 3, 3));
    for (const auto& [date, days] : {std::pair{"2024022", "7"},
                                     {"20240230", "7"},
                                     {"20240226", "0"},
                                     {"20240226", "12345"},
                                     {"2024-2-2", "1"},
                                     {"20240226", ""}}) {
        EXPECT_FALSE(RemoteValidity(date, days, start, end)) << date << " " << days;
    }

    m_target.copyDated = true;
    WriteAndPeel();
    const QString first = m_path;
    m_params.startDate = "20240301";
    WriteAndPeel();
    EXPECT_EQ(QFileInfo(first).absoluteDir().dirName(), "20240226");
    EXPECT_EQ(QFileInfo(m_path).absoluteDir().dirName(), "20240301");
    EXPECT_TRUE(QFileInfo(first).absoluteDir().exists());
}

TEST_F(RemoteFileTest, QdvFailureAtEachLayerStagesNothing)
{
    const uint32_t locations[] = {kRemoteLocMainBlock, kRemoteLocSecondBlock, kRemoteLocOuterKey, kRemoteLocOuterName};
    for (int layer = 0; layer < 4; ++layer) {
        m_qdv.state.calls.clear();
        m_qdv.state.FailOn("KavQdvNewCipherDataAnyKey", layer + 1, "0131");
        QString path;
        QString message;
        EXPECT_FALSE(WriteRemoteUpdateFile(m_user, false, m_params, m_target, path, message));
        EXPECT_TRUE(message.contains(Hex4(locations[layer]))) << message.toStdString();
    }
    EXPECT_TRUE(QDir(m_world.File("Remote Files")).entryList(QDir::Files).isEmpty());
}

TEST_F(RemoteFileTest, RefusedNamesAndFolders)
{
    QString path;
    QString message;
    // A user name that would lead out of the folder is never a file name.
    m_user.kavUserName = "../../etc";
    EXPECT_FALSE(WriteRemoteUpdateFile(m_user, false, m_params, m_target, path, message));
    EXPECT_EQ(message, "リモート更新ファイルの書き込みに失敗しました。");
    EXPECT_FALSE(QDir(m_world.File("Remote Files")).exists());
    EXPECT_TRUE(m_qdv.state.journal.empty());

    m_user.kavUserName = "yamada";
    ASSERT_TRUE(test::WriteAll(m_world.File("Remote Files"), "a file in the way"));
    EXPECT_FALSE(WriteRemoteUpdateFile(m_user, false, m_params, m_target, path, message));
    EXPECT_EQ(message, "リモート更新ファイルの保存用フォルダを作成できません。");

    QFile::remove(m_world.File("Remote Files"));
    ASSERT_TRUE(QDir().mkpath(m_world.File("Remote Files")));
    ASSERT_TRUE(test::WriteAll(m_world.File("Remote Files/20240226"), "x"));
    m_target.copyDated = true;
    EXPECT_FALSE(WriteRemoteUpdateFile(m_user, false, m_params, m_target, path, message));
    EXPECT_EQ(message, "リモート更新ファイルのアップロード用日付フォルダを作成できません。");

    // The file's own name taken by a folder: the write fails and leaves no temporary file.
    m_target.copyDated = false;
    QFile::remove(m_world.File("Remote Files/20240226"));
    const QString name = "KD-yamada-0123456789ABCDEF-20240220(20240226-20240303).dat";
    ASSERT_TRUE(QDir().mkpath(m_world.File("Remote Files/" + name)));
    EXPECT_FALSE(WriteRemoteUpdateFile(m_user, false, m_params, m_target, path, message));
    EXPECT_EQ(message, "リモート更新ファイルの書き込みに失敗しました。");
    EXPECT_TRUE(QDir(m_world.File("Remote Files")).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace kav

namespace kav {
namespace {

TEST(RemoteWrite, TakesTheUserRowAndMarksTheLogonSlotForTheChangeDate)
{
    test::TempWorld world;
    test::ScopedFakeQdv qdv;
    ClearCarvoState();
    gUserRow = {};
    SetField(gUserRow.kav_username, "suzuki");
    SetField(gUserRow.serialno, "00112233AABBCCDD");
    gUserRow.areas[AreaLogon] = {0, 2, 44};
    gUserRow.user_data.fingerprint = 1;
    gFingerprintAtStart = 0;
    gDBVersion = {};
    SetField(gDBVersion.version_data.logonFormat, "50");
    gDataFolder = world.Path();
    gRemoteCopyDated = false;
    SetField(gRemoteKey, "A1B2C3D4E5F60718");
    SetField(gRemotePassword, "execpass");
    SetField(gRemoteStartDate, "20240226");
    SetField(gRemoteDays, "1");
    gLogonForcedChange = true;
    // The row was stamped before midnight, the file is written after it: the
    // file takes the row's day, by which the status check looks for it.
    gUserRow.data_date = SystemTimeFrom(QDateTime(QDate(2024, 2, 27), QTime(23, 59, 59)));
    const ScopedClock clock(QDateTime(QDate(2024, 2, 28), QTime(0, 0, 1)));
    QString message;
    ASSERT_TRUE(WriteRemoteFile50(message)) << message.toStdString();
    test::CommitStagedFiles(world.Path());
    EXPECT_EQ(QFileInfo(gRemoteFilePath).fileName(),
              QStringLiteral("KD-suzuki-00112233AABBCCDD-%1(20240226-20240226).dat")
                  .arg("20240227"));
    EXPECT_EQ(QFileInfo(gRemoteFilePath).size(), 14573);
    EXPECT_EQ(gUserRow.areas[AreaLogon].update, 1);
    EXPECT_EQ(gUserRow.areas[AreaLogon].status, 5);
    gLogonForcedChange = false;
    gFingerprintAtStart = 0;
    gUserRow = {};
    gDBVersion = {};
}

}  // namespace
}  // namespace kav
