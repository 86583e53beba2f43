#pragma once
// A simulated device of its own for each test: a QDV, a blank card in the
// reader, the card libraries bound, an open card session, and the journal of
// card calls made by the test itself.

#include "card/records/kav_card_progress.h"
#include "card/records/kav_card_records.h"
#include "core/result/kav_message.h"
#include "tests/support/qstring_print.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QString>
#include <QStringList>
#include <memory>

namespace kav::test {

struct ErrorLogLine {
    QString label;
    TKavResult result;
};

// The card progress of the tests: wait texts and pumps are counted. Installed
// for the life of the object over the one installed before.
class TestCardProgress : public CardProgress {
public:
    TestCardProgress() : m_previous(SetCardProgress(this)) {}
    ~TestCardProgress() override { SetCardProgress(m_previous); }
    TestCardProgress(const TestCardProgress&) = delete;
    TestCardProgress& operator=(const TestCardProgress&) = delete;
    void SetWaitText(const QString& text) override { texts << text; }
    void PumpMessages() override { ++pumps; }
    QStringList texts;
    int pumps = 0;

private:
    CardProgress* m_previous;
};

class CardSimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Procedure names of the journal since the last ClearJournal, "(injected)" calls included.
    QStringList JournalProcedures() const;
    // Whole journal lines without the process id.
    QStringList JournalLines() const;
    void ClearJournal();
    // Closes the session, puts a new blank card into the reader and opens it again.
    void FreshCard();
    // The n-th next call of the procedure returns the status (four hex digits).
    void Inject(const char* procedure, int n, const char* status);

    // The issuer and owner passwords that the tests issue with.
    static TKavAreaPassHead IssueHead();
    static TKavAreaPassHead UpdateHead();
    // Names of the card's standard slots and extension slots as they are on the card.
    QByteArray StdName(int slot);
    QByteArray ExtName(int n);

    QString m_serial;
    std::vector<ErrorLogLine> m_errorLog;

private:
    std::unique_ptr<TestCardProgress> m_progress;
    std::unique_ptr<TempWorld> m_world;
};

inline constexpr char kIssuer[] = "issuer-pass-01";
inline constexpr char kOwner[] = "owner-pass-01";
inline constexpr char kTestQdvNo[] = "12345";

}  // namespace kav::test
