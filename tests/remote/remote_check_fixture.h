#pragma once
// A database with a user whose remote update is pending (issued in remote
// mode against the simulated card), a local check folder, and the status
// check run over it.

#include <QDateTime>
#include <QStringList>
#include <memory>

#include "core/state/kav_clock.h"
#include "remote/remote_check.h"
#include "tests/remote/remote_pc_fixture.h"

namespace kav::test {

class RecordingRunView : public RemoteRunView {
public:
    void SetWaitText(const QString& text) override { waits << text; }
    void SetProgressText(const QString& text) override { progress = text; }
    void RowChanged(int row) override { changed << row; }
    QStringList waits;
    QString progress;
    QList<int> changed;
};

class RemoteCheckTest : public RemotePcTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Registers the user with std1 (no card yet), then issues std1 in remote
    // mode: the update file is written and the user's row waits in state 90.
    QString IssueRemote(const QString& name = QStringLiteral("yamada"));
    // A minute later: each write of the user is newer than the one before.
    void Tick();
    uint16_t IssueState(const char* name = "yamada");
    TRemoteDataList& List(bool checked = true);
    RemoteRunResult RunCheck(int command = kRemoteCheckCommand);
    QStringList CheckFiles() const;

    QDateTime m_now{QDate(2030, 1, 1), QTime(10, 0)};
    std::unique_ptr<ScopedClock> m_clock;
    QString m_check;
    TRemoteDataList m_list;
    RemoteRunSettings m_settings;
    RecordingRunView m_view;
};

}  // namespace kav::test
