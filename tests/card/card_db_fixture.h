#pragma once
// The simulated card system with a logged-in B administrator and an issue
// database of its own, plus registered users to issue, read and change.

#include "tests/card/card_sim_fixture.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace kav::test {

class CardDbTest : public CardSimTest {
protected:
    void SetUp() override { SetUpWith("40"); }
    void TearDown() override;
    // The database's logon format: "40" or "50".
    void SetUpWith(const char* logonFormat);

    // A never-issued user with a standard area 1 ("Office", subcode
    // "SUB00001") and a logon area; no serial number.
    void RegisterUser(const QString& name, const QString& logonUser = QStringLiteral("taro"));
    // Issues the registered user's areas to the card in the reader (the
    // continuous issue's road) with kIssuer and kOwner.
    void IssueUser(const QString& name);
    // The serial number the database holds for the user (current row).
    QString StoredSerial(const QString& name);
    // The number of user rows of the name in an issue state.
    int UserRows(const QString& name, int issueState);

    QString m_message;
    std::unique_ptr<QTemporaryDir> m_dataDir;
};

inline constexpr char kAdminId[] = "ZURIV001";
inline constexpr char kAdminPass[] = "pass0001";

}  // namespace kav::test
