#pragma once
// A remote update written by the card engine for the card in the reader, and
// kavsim run as the user's PC on it.

#include "tests/card/card_sim_fixture.h"
#include "tests/support/kavsim_run.h"

#include <QStringList>
#include <QTemporaryDir>

namespace kav::test {

class RemotePcTest : public CardSimTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The rows of a user "yamada" with the card in the reader: std1 named
    // "Door-A" to issue (and the logon area when asked).
    void PrepareIssue(bool withLogon);
    // Writes the remote update file in remote mode (start 2030-01-01, 7 days,
    // execution password "exec-pw") and closes the card session; the file's
    // path. The file waits for its user's row to be committed.
    QString StageRemoteFile();
    // The same, and the file committed as by a write that keeps no register.
    QString WriteRemoteFile();
    // kavsim remote apply FILE --today 20300103 --password exec-pw and more.
    KavsimRun Apply(const QString& file, const QStringList& more = {});
    // The name of standard area n on the card (the session is opened again).
    QByteArray CardStdName(int n);

    QString m_remoteKey;
    QTemporaryDir m_dataDir;  // the database folder
};

inline constexpr char kExecPassword[] = "exec-pw";
inline constexpr char kRemoteStart[] = "20300101";
inline constexpr char kApplyDay[] = "20300103";

}  // namespace kav::test
