#pragma once
// A temporary world with a simulated QDV and a database path in it.

#include "core/db/kav_db_connection.h"
#include "core/result/kav_message.h"
#include "core/state/kav_records.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QString>
#include <memory>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kav::test {

class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The version record the tests create databases with: 1.0.1, "1", "40".
    static TKavVersionRow TestVersion();
    // Creates the database at gDBPath; asserts success.
    void CreateDb();
    // Points the library at a second device folder holding another QDV.
    void SwitchToOtherQdv();
    // A connection of the test's own, for looking inside the file.
    std::unique_ptr<SqliteDb> Inspect(const QString& path = QString());
    // Runs a statement on the test's own connection; asserts success.
    void Sql(const QString& statement);
    int64_t SqlInt(const QString& query);

    TempWorld world;
    QString dbPath;
    TKavResult result;
    QString message;

private:
    std::unique_ptr<ScopedEnv> m_otherDevice;
};

}  // namespace kav::test
