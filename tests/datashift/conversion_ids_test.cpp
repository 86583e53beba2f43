// The ids and counters of a converted database, worked out by hand: every
// call of a writer takes a value of its table's counter, a history copy's
// too, and a merge goes on from the counters the database holds.

#include "tests/datashift/converter_db_fixture.h"
#include "tests/datashift/qstring_print.h"

namespace kav::datashift {
namespace {

using namespace test_fixture;

// Items of FullLine: standard areas 1 and 2, the logon area, the user area
// and extension area 1.
constexpr int kStd1 = 2;
constexpr int kStd2 = 7;
constexpr int kLogon = 27;
constexpr int kUArea = 38;
constexpr int kExt1 = 39;

const QString kUsers = QStringLiteral(
    "SELECT kav_username,issue_status,user_auto,std1_auto,std2_auto,logon_auto,uarea_auto,ext1_auto "
    "FROM %1 ORDER BY user_auto,kav_username;");
const QString kCounters =
    QStringLiteral("SELECT user_auto,std_auto,logon_auto,uarea_auto,ext_auto FROM autono_tbl;");

QString Ids(const QString& table, const QString& prefix)
{
    return QStringLiteral("SELECT %2_issue_status,%2_auto FROM %1 ORDER BY %2_auto,%2_issue_status;")
        .arg(table, prefix);
}

class ConverterIds : public ConverterDb {
protected:
    // ito: serial, std1, std2, logon, user area (issued, with history);
    // kato: no serial, std1 and logon; sato: serial, no area (state 0);
    // abe: serial, extension area 1 only (its file does not exist).
    QString NewDatabase()
    {
        QString abe = Without(FullLine("5555666677778888", "abe"), {kStd1, kStd2, kLogon, kUArea});
        QStringList items = abe.split(u',');
        items[kExt1] = world.File("missing.ext");
        abe = items.join(u',');
        const QString db = world.File("ids.kvdb");
        const ExecOutcome outcome = NewDb(Input({FullLine("0123456789ABCDEF", "ito"),
                                                 Without(FullLine("", "kato"), {kStd2, kUArea}),
                                                 Without(FullLine("1111222233334444", "sato"),
                                                         {kStd1, kStd2, kLogon, kUArea}),
                                                 abe}),
                                          db);
        EXPECT_TRUE(outcome.completed) << outcome.error.toStdString();
        EXPECT_TRUE(ui.service.MessageTexts().isEmpty());
        return db;
    }
};

TEST_F(ConverterIds, NewDatabase)
{
    const QString db = NewDatabase();
    // user: ito 1 (copy 2), kato 3, sato 4, abe 5 (copy 6); std: ito 1 (2), 3 (4),
    // kato 5; logon: ito 1 (2), kato 3; user area: ito 1 (2); ext: abe 1 (2).
    EXPECT_EQ(Rows(db, kUsers.arg("user_tbl")),
              QStringList({"ito,10,1,1,3,1,1,0", "kato,0,3,5,0,3,0,0", "sato,0,4,0,0,0,0,0", "abe,10,5,0,0,0,0,1"}));
    EXPECT_EQ(Rows(db, kUsers.arg("user_tbl_log")), QStringList({"ito,10,1,1,3,1,1,0", "abe,10,5,0,0,0,0,1"}));
    EXPECT_EQ(Rows(db, Ids("std_tbl", "std")), QStringList({"10,1", "10,3", "0,5"}));
    EXPECT_EQ(Rows(db, Ids("std_tbl_log", "std")), QStringList({"10,1", "10,3"}));
    EXPECT_EQ(Rows(db, Ids("logon_tbl", "logon")), QStringList({"10,1", "0,3"}));
    EXPECT_EQ(Rows(db, Ids("logon_tbl_log", "logon")), QStringList({"10,1"}));
    EXPECT_EQ(Rows(db, Ids("uarea_tbl", "uarea")), QStringList({"10,1"}));
    EXPECT_EQ(Rows(db, Ids("uarea_tbl_log", "uarea")), QStringList({"10,1"}));
    EXPECT_EQ(Rows(db, Ids("ext_tbl", "ext")), QStringList({"10,1"}));
    EXPECT_EQ(Rows(db, Ids("ext_tbl_log", "ext")), QStringList({"10,1"}));
    EXPECT_EQ(Rows(db, kCounters), QStringList({"6,5,3,2,2"}));
}

TEST_F(ConverterIds, MergeGoesOnFromTheStoredCounters)
{
    const QString db = NewDatabase();
    // mori: serial and std1: std 6 (copy 7), user 7 (copy 8); ueda: logon
    // only, no serial: logon 4, user 9.
    const QString more = Input({Without(FullLine("AAAABBBBCCCCDDDD", "mori"), {kStd2, kLogon, kUArea}),
                                Without(FullLine("", "ueda"), {kStd1, kStd2, kUArea})},
                               "more.csv");
    const ExecOutcome outcome = Merge(more, db);
    EXPECT_TRUE(outcome.completed) << outcome.error.toStdString();
    EXPECT_EQ(Rows(db, kUsers.arg("user_tbl")).mid(4), QStringList({"mori,10,7,6,0,0,0,0", "ueda,0,9,0,0,4,0,0"}));
    EXPECT_EQ(Rows(db, kUsers.arg("user_tbl_log")).mid(2), QStringList({"mori,10,7,6,0,0,0,0"}));
    EXPECT_EQ(Rows(db, Ids("std_tbl", "std")).mid(3), QStringList({"10,6"}));
    EXPECT_EQ(Rows(db, Ids("std_tbl_log", "std")).mid(2), QStringList({"10,6"}));
    EXPECT_EQ(Rows(db, Ids("logon_tbl", "logon")).mid(2), QStringList({"0,4"}));
    EXPECT_EQ(Rows(db, kCounters), QStringList({"9,7,4,2,2"}));
}

}  // namespace
}  // namespace kav::datashift
