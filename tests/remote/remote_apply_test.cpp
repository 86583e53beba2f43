// kavsim as the user's PC: a remote update file written by the card engine is
// applied to the card in the reader, and the status file it leaves is the one
// the status check reads.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "card/areas/kav_card_session.h"
#include "card/records/kav_card_state.h"
#include "card/qdv/kav_remote_id.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "devices/kav_sim_control.h"
#include "platform/local_share_folder.h"
#include "remote/remote_status_file.h"
#include "tests/remote/remote_pc_fixture.h"

namespace kav::test {
namespace {

class RemoteApplyTest : public RemotePcTest {
protected:
    // The status file left for the update file, read as the check reads it.
    StatusFileResult Status(const QString& file, const QString& folder = {})
    {
        const QFileInfo info(file);
        platform::LocalShareFolder share(folder.isEmpty() ? info.absolutePath() : folder);
        StatusFileResult result;
        QString error;
        const QString prefix = info.fileName().section('(', 0, 0);  // "KD-user-serial-yyyymmdd"
        EXPECT_EQ(ReadStatusFile(share, "yamada", prefix, true, result, error), 0) << error.toStdString();
        return result;
    }
};

TEST_F(RemoteApplyTest, AppliesTheAreasAndLeavesASuccessStatusBesideTheFile)
{
    PrepareIssue(true);
    const QString file = WriteRemoteFile();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_NE(CardStdName(0), "Door-A") << "remote mode leaves the card alone";
    CloseKey();

    const KavsimRun run = Apply(file);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString statusPath = QFileInfo(file).absolutePath() + "/" + QFileInfo(file).completeBaseName() + ".log";
    EXPECT_EQ(run.out, statusPath);
    EXPECT_EQ(QFileInfo(statusPath).size(), kStatusFileSize);
    const StatusFileResult status = Status(file);
    EXPECT_EQ(status.outcome, kStatusUpdated);
    EXPECT_EQ(CardStdName(0), "Door-A");
}

TEST_F(RemoteApplyTest, EveryRefusalLeavesAFailedStatusAndAnUntouchedCard)
{
    struct Case {
        const char* what;
        QStringList more;
        const char* detailPart;
    } const cases[] = {
        {"wrong execution password", {"--password", "other"}, "実行パスワード"},
        {"before the start date", {"--today", "20291231"}, "利用期間外"},
        {"after the last valid day", {"--today", "20300108"}, "利用期間外"},
        {"forced failure", {"--fail", "テスト失敗"}, "テスト失敗"},
        {"wrong remote key", {"--key", "0000000000000000"}, "復号"},
    };
    PrepareIssue(false);
    const QString file = WriteRemoteFile();
    for (const Case& c : cases) {
        const KavsimRun run = Apply(file, c.more);
        EXPECT_EQ(run.exitCode, 1) << c.what << run.err.toStdString();
        const StatusFileResult status = Status(file);
        EXPECT_EQ(status.outcome, kStatusFailed) << c.what;
        EXPECT_TRUE(status.detail.contains(QString::fromUtf8(c.detailPart))) << c.what << status.detail.toStdString();
    }
    EXPECT_NE(CardStdName(0), "Door-A");
}

TEST_F(RemoteApplyTest, AnotherCardOrABrokenFileFails)
{
    PrepareIssue(false);
    const QString file = WriteRemoteFile();
    QDir statusDir(m_dataDir.filePath("check"));
    ASSERT_TRUE(statusDir.mkpath("."));

    // A truncated copy under the same name.
    const QString truncated = m_dataDir.filePath(QFileInfo(file).fileName());
    QByteArray data = ReadAll(file);
    ASSERT_TRUE(WriteAll(truncated, data.left(data.size() - 1)));
    KavsimRun run = Apply(truncated, {"--status-dir", statusDir.path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Status(truncated, statusDir.path()).detail.contains("サイズ"));

    // The same file with another card in the reader.
    ASSERT_EQ(KavSimNewCard(nullptr, 0, 0, nullptr), KAV_SIM_OK);
    run = Apply(file, {"--status-dir", statusDir.path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(Status(file, statusDir.path()).detail.contains("シリアル番号")) << run.err.toStdString();

    // A name that is not an update file's: nothing is written.
    const QString renamed = m_dataDir.filePath("update.dat");
    ASSERT_TRUE(QFile::copy(file, renamed));
    run = Apply(renamed, {"--status-dir", statusDir.path()});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(statusDir.entryList(QDir::Files).size(), 1);
}

TEST_F(RemoteApplyTest, AChangedFingerprintSettingIsAppliedToTheCard)
{
    struct Case {
        const char* what;
        bool sensorCard;
        int16_t atStart, use;
        int exitCode;
        uint8_t written, fingerprint;  // the card's record afterwards
    } const cases[] = {
        {"switched on, sensor card", true, 0, 1, 0, 1, 0x00},
        {"switched off, sensor card", true, 1, 0, 0, 1, 0x90},
        {"unchanged: the record is left alone", true, 0, 0, 0, 0, 0x90},
        {"switched on, normal card", false, 0, 1, 1, 0, 0x00},
    };
    for (const Case& c : cases) {
        CloseKey();
        char serial[17] = {};
        ASSERT_EQ(KavSimNewCard(nullptr, c.sensorCard ? 1 : 0, 0, serial), KAV_SIM_OK);
        m_serial = QString::fromLatin1(serial);
        QString message;
        ASSERT_TRUE(CipherRemoteId(m_serial, m_remoteKey, message)) << message.toStdString();
        PrepareIssue(false);
        gFingerprintAtStart = uint16_t(c.atStart);
        gUserRow.user_data.fingerprint = c.use;
        const QString file = WriteRemoteFile();

        const KavsimRun run = Apply(file);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what << run.err.toStdString();
        if (c.exitCode != 0) {
            EXPECT_TRUE(Status(file).detail.contains(QStringLiteral("指紋認証"))) << c.what;
        }
        ASSERT_EQ(ReadMvqDfInf1(message), 0) << message.toStdString();
        EXPECT_EQ(gDfInf1.cardKind, c.sensorCard ? 'B' : 'N') << c.what;
        EXPECT_EQ(gDfInf1.written, c.written) << c.what;
        EXPECT_EQ(gDfInf1.fingerprint, c.fingerprint) << c.what;
        EXPECT_EQ(CardStdName(0), "Door-A") << c.what << ": the areas went first";
        CloseKey();
    }
}

}  // namespace
}  // namespace kav::test
