// What the register holds of a user after the issue commands through their
// menu items: a first issue that leaves registered areas off the card, a
// remote first issue confirmed by the status check, and the choices of a run
// that was refused or cancelled. Each area stays readable with one row of the
// user's current state, and the export, the list and the deletion go by it.
#include "app/ui/kav_edit.h"
#include "app/ui/property/property_form.h"
#include "card/remote_file/kav_remote_write.h"
#include "core/current_user/kav_current_user.h"
#include "core/db/kav_db_area_names.h"
#include "core/state/kav_global.h"
#include "core/state/kav_global_rows.h"
#include "core/state/named_codes.h"
#include "core/users/kav_area_catalogue.h"
#include "core/users/kav_row_fill.h"
#include "core/users/kav_user_records.h"
#include "devices/kav_sim_control.h"
#include "remote/remote_check.h"
#include "remote/ui/check_list_view.h"
#include "remote/ui/remote_check_form.h"
#include "tests/app/gui_support.h"
#include "tests/app/main_window/card_run_fixture.h"
#include "tests/support/kavsim_run.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <functional>
#include <map>

namespace kav::test {
namespace {

// The area tables by area, with the user row's id column of each area.
struct AreaTableOf {
    const char* table;
    const char* prefix;
    const char* slot;
};
const AreaTableOf kTables[kAreaCount] = {
    {"std_tbl", "std", "std1"},     {"std_tbl", "std", "std2"},     {"std_tbl", "std", "std3"},
    {"std_tbl", "std", "std4"},     {"logon_tbl", "logon", "logon"}, {"uarea_tbl", "uarea", "uarea"},
    {"ext_tbl", "ext", "ext1"},     {"ext_tbl", "ext", "ext2"},     {"ext_tbl", "ext", "ext3"},
};
const char* const kStateLabels[kAreaCount] = {"Lab_Std1Status",  "Lab_Std2Status",  "Lab_Std3Status",
                                              "Lab_Std4Status",  "Lab_LogonStatus", "Lab_UAreaStatus",
                                              "Lab_Ext1Status",  "Lab_Ext2Status",  "Lab_Ext3Status"};
// The areas every test user has.
const int kUsedAreas[] = {0, 1, kAreaLogon, kAreaUArea, kAreaExt1};

void Choose(QWidget* dialog, const QString& combo, const QString& text)
{
    auto* box = dialog->findChild<QComboBox*>(combo);
    ASSERT_NE(box, nullptr) << combo.toStdString();
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << combo.toStdString() << " " << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
}

void SetText(QWidget* dialog, const char* edit, const QString& text)
{
    if (auto* field = dialog->findChild<QLineEdit*>(edit); field->isEnabled()) {
        field->setText(text);
    }
}

class IssuedRowsTest : public CardRunTest {
protected:
    void SetUp() override
    {
        CardRunTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        TKavAreaNameRow lab;
        std::strcpy(lab.areaname, "Lab");
        QString message;
        ASSERT_EQ(UpdateAreaNameTable(lab, 1, message), 0) << message.toStdString();
        ASSERT_TRUE(LoadAreaNameList(message)) << message.toStdString();
        QByteArray account("KAV Application Logon\0", 22);
        account.append(QByteArray(256 - 22, 'h')).append(QByteArray(512, 'A'));
        ASSERT_TRUE(WriteAll(world.File("account.dat"), account));
        // Two files of the same area with other data.
        for (const char* name : {"EXTNAME", "EXTNEW"}) {
            ASSERT_TRUE(WriteAll(world.File(QStringLiteral("%1.dat").arg(name)),
                                 QByteArray("EXTNAME").leftJustified(16, ' ') + QByteArray(1329 - 16, name[3])));
        }
        m_check = world.File("check");
        ASSERT_TRUE(QDir().mkpath(m_check));
        SetLocalCheckFolder(m_check);
    }

    // A never-issued user bound to a new card of its own, with standard areas
    // 1 ("Office", operator OP1) and 2 ("Lab"), a logon area, the user area
    // and extension area 1.
    void RegisterEveryArea(const QString& name)
    {
        m_card = NewCard();
        ClearCurrentUserRecords();
        CommandCode = cmd::kUserNew;
        gUserIssueStatus = issue_state::kNone;
        gAreaTaskCodes.fill(kTaskNothing);
        for (const int area : kUsedAreas) {
            gAreaTaskCodes[size_t(area)] = cmd::kUserNew;
        }
        QString message;
        ASSERT_TRUE(SetUserRowForOp(name, m_card, message)) << message.toStdString();
        for (int area = 0; area < kAreaCount; ++area) {
            TKavAreaSlot& slot = gUserRow.areas[area];
            GetAreaUpdateStatus(gAreaTaskCodes[size_t(area)], slot.update, slot.status, slot.auto_);
        }
        const char* names[] = {"Office", "Lab"};
        for (int n = 0; n < 2; ++n) {
            int32_t id = 0;
            QString subcode;
            int index = 0;
            FindAreaName(QString::fromLatin1(names[n]), id, subcode, index);
            SetStdAreaRow(cmd::kUserNew, true, n + 1, id, QString::fromLatin1(names[n]), subcode,
                          QStringLiteral("OP%1").arg(n + 1), QStringLiteral("20991231"),
                          QStringLiteral("100000000"), true, message);
        }
        QString expiry = QStringLiteral("20991231");
        SetLogonAreaRow(cmd::kUserNew, true, QStringLiteral("taro"), QString(), QStringLiteral("winpass"), QString(),
                        QString(), QString(), QString(), expiry, QString(), 0, message);
        SetUserAreaRow(cmd::kUserNew, true, world.File("account.dat"), message);
        QString extName;
        SetExtAreaRow(cmd::kUserNew, true, 1, world.File("EXTNAME.dat"), extName, message);
        ASSERT_TRUE(message.isEmpty()) << message.toStdString();
        ASSERT_EQ(WriteCurrentUser(message), 0) << message.toStdString();
        ClearCurrentUserRecords();
        CommandCode = 0;
    }

    // "発行／更新／削除(&I)..." on the user: `choose` sets the dialog up before
    // each execute (the dialog stays open after a refused run, and is run
    // again while `again` says so); a remote run answers the remote
    // parameters by `remoteOk` and the folder question with No. The messages shown.
    QStringList Issue(const QString& name, bool remote, const std::function<void(QWidget*, int)>& choose,
                      const std::function<bool(int)>& remoteOk = {}, int runs = 1)
    {
        if (remote) {
            Item("MR_RemoteOn")->trigger();
        }
        Select(name);
        int executed = 0;
        WhenModalOf("kav::TFormProperty", [&](QWidget* dialog) {
            QApplication::processEvents();
            for (int run = 0; run < runs && dialog->isVisible(); ++run) {
                choose(dialog, run);
                for (const char* edit : {"Ed_PassS1", "Ed_PassS2"}) SetText(dialog, edit, kMenuIssuer);
                for (const char* edit : {"Ed_PassH1", "Ed_PassH2"}) SetText(dialog, edit, kMenuOwner);
                if (remote) {
                    const bool ok = !remoteOk || remoteOk(run);
                    WhenModalOf("kav::TFormRemote", [ok](QWidget* parameters) {
                        parameters->findChild<QPushButton*>(ok ? "Btn_OK" : "Btn_Cancel")->click();
                        if (parameters->isVisible()) {
                            static_cast<QDialog*>(parameters)->reject();
                        }
                    });
                    if (ok) {
                        ui.service.PushAnswer(MsgNo);  // the folder of the update file
                    }
                }
                dialog->findChild<QPushButton*>("Btn_Exec")->click();
                ++executed;
            }
            if (dialog->isVisible()) {
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        ui.service.Clear();
        gRemoteFilePath.clear();
        Item("MK_Issue")->trigger();
        if (remote) {
            Item("MR_RemoteOn")->trigger();
        }
        EXPECT_EQ(executed, runs);
        return ui.service.MessageTexts();
    }

    // The user's PC applies the update file to the card and leaves its status file.
    void Apply()
    {
        ASSERT_FALSE(gRemoteFilePath.isEmpty());
        ASSERT_EQ(KavSimInsertCard(m_card.toLatin1().constData()), KAV_SIM_OK);
        const KavsimRun run = RunKavsim({"remote", "apply", gRemoteFilePath, "--status-dir", m_check});
        ASSERT_EQ(run.exitCode, 0) << run.out.toStdString() << run.err.toStdString();
    }

    // "リモート更新状態をチェック" over every pending user; each row's status by name.
    std::map<QString, QString> Check()
    {
        std::map<QString, QString> rows;
        WhenModalOf("kav::TFormRemoteCheck", [&](QWidget* dialog) {
            auto* form = static_cast<TFormRemoteCheck*>(dialog);
            form->findChild<QPushButton*>("Btn_Exec")->click();
            for (int i = 0; i < form->Rows().Count(); ++i) {
                rows[form->Rows().Get(i).FKavUserName] = form->Rows().Get(i).FDataStatus;
            }
            form->reject();
        });
        ui.service.Clear();
        Item("MR_MultiCheck")->trigger();
        return rows;
    }

    // The state labels of the areas as "参照(&V)..." shows them, by area; an
    // empty map when the dialog did not open.
    std::map<int, QString> Shown(const QString& name)
    {
        std::map<int, QString> labels;
        Select(name);
        WhenModalOf("kav::TFormProperty", [&](QWidget* dialog) {
            QApplication::processEvents();
            for (const int area : kUsedAreas) {
                labels[area] = dialog->findChild<QLabel*>(kStateLabels[area])->text();
            }
            static_cast<QDialog*>(dialog)->reject();
        });
        ui.service.Clear();
        Item("MU_Show")->trigger();
        EXPECT_EQ(ui.service.MessageTexts(), QStringList());
        return labels;
    }

    int32_t AreaId(const QString& name, int area)
    {
        return int32_t(Value(QStringLiteral("SELECT MAX(%1_auto) FROM user_tbl WHERE kav_username=:kav_username")
                                 .arg(QString::fromLatin1(kTables[area].slot)),
                             name));
    }
    // The states of the rows the area table holds for the id, in row order.
    QString RowStates(int area, int32_t id)
    {
        const AreaTableOf& t = kTables[area];
        QStringList states;
        for (int64_t state : {0, 10, 90}) {
            const int64_t count = Value(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2_issue_status=%3 AND %2_auto=%4")
                                            .arg(QString::fromLatin1(t.table), QString::fromLatin1(t.prefix))
                                            .arg(state)
                                            .arg(id));
            for (int64_t i = 0; i < count; ++i) states << QString::number(state);
        }
        return states.join(u',');
    }
    // The areas whose slot takes part in the user's newest row.
    QList<int> UpdatedAreas(const QString& name)
    {
        QList<int> areas;
        for (int area = 0; area < kAreaCount; ++area) {
            const QString sql = QStringLiteral(
                                    "SELECT %1_update FROM user_tbl WHERE kav_username=:kav_username ORDER BY "
                                    "issue_status DESC LIMIT 1")
                                    .arg(QString::fromLatin1(kTables[area].slot));
            if (Value(sql, name) == 1) areas << area;
        }
        return areas;
    }

    // The file of extension area 1 in the user's current rows, as the program reads them.
    QString CurrentExtFile(const QString& name)
    {
        const uint16_t saved = gUserIssueStatus;
        gUserIssueStatus = issue_state::kAny;
        ClearCurrentUserRecords();
        QString message;
        EXPECT_EQ(ReadCurrentUser(name, message), 0) << message.toStdString();
        const QString file = QFileInfo(QString::fromUtf16(gExtRows[0].filename)).fileName();
        ClearCurrentUserRecords();
        gUserIssueStatus = saved;
        return file;
    }

    QString m_check;
};

// Each kind of registered area left "未選択" in a first issue, local and
// remote: the user's rows all move to the issued state, the area along as
// registered data that is not on the card; the user opens, and the next
// issue puts the area on the card.
TEST_F(IssuedRowsTest, AFirstIssueTakesEachUnselectedRegisteredAreaAlong)
{
    struct Case {
        int area;
        const char* combo;
    };
    const Case cases[] = {{1, "Comb_TaskStdArea2"}, {kAreaLogon, "Comb_TaskLogonArea"},
                          {kAreaUArea, "Comb_TaskUArea"}, {kAreaExt1, "Comb_TaskExtArea1"}};
    for (const bool remote : {false, true}) {
        for (const Case& c : cases) {
            const QString name = QStringLiteral("%1%2").arg(remote ? "r" : "l").arg(c.area);
            SCOPED_TRACE(name.toStdString());
            RegisterEveryArea(name);
            const QStringList shown = Issue(name, remote, [&](QWidget* dialog, int) {
                Choose(dialog, QString::fromLatin1(c.combo), QStringLiteral("未選択"));
            });
            if (remote) {
                ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
                ASSERT_TRUE(shown[0].startsWith("リモート更新ファイルを作成しました。")) << shown[0].toStdString();
                ASSERT_EQ(IssueState(name), issue_state::kPending);
                EXPECT_EQ(Shown(name).size(), std::size(kUsedAreas)) << "the pending user opens";
                Apply();
                const std::map<QString, QString> rows = Check();
                ASSERT_EQ(rows.at(name), remote_text::kDone) << ui.service.MessageTexts().join('|').toStdString();
            } else {
                ASSERT_EQ(shown, QStringList{"認証キーの発行処理が完了しました。"});
            }
            ASSERT_EQ(IssueState(name), issue_state::kIssued);
            for (const int area : kUsedAreas) {
                EXPECT_EQ(RowStates(area, AreaId(name, area)), "10") << "area " << area;
            }
            const std::map<int, QString> labels = Shown(name);
            ASSERT_FALSE(labels.empty()) << "the user opens";
            EXPECT_EQ(labels.at(c.area), "(未発行)");
            EXPECT_EQ(labels.at(0), "(発行済み)");
            EXPECT_FALSE(Card().issued[size_t(c.area)]);
            EXPECT_TRUE(Card().issued[0]);

            if (!remote) {
                IssueThroughMenu(name);  // the registered area is offered for issue
                EXPECT_TRUE(Card().issued[size_t(c.area)]);
                EXPECT_EQ(Shown(name).at(c.area), "(発行済み)");
                EXPECT_EQ(RowStates(c.area, AreaId(name, c.area)), "10");
            }
        }
    }
}

// Remote first issues applied on their PCs, seven of them no longer readable
// (their logon areas lost their rows), the first listed among them: the
// check confirms the other two, shows each lost user's reason in its row,
// keeps their status files, and names the first five in one message.
TEST_F(IssuedRowsTest, TheStatusCheckReportsTheUsersItCannotReadAndChecksTheOthers)
{
    const QString lostReason = QStringLiteral("対象データがデータベースに存在しません。");
    QStringList lost;
    for (int i = 0; i < 7; ++i) lost << QStringLiteral("a-lost%1").arg(i);
    const QStringList fine{"b-user", "c-user"};
    for (const QString& name : lost + fine) {
        RegisterEveryArea(name);
        const QStringList shown = Issue(name, true, [](QWidget*, int) {});
        ASSERT_EQ(IssueState(name), issue_state::kPending) << shown.join('|').toStdString();
        Apply();
    }
    for (const QString& name : lost) {
        Exec(QStringLiteral("DELETE FROM logon_tbl WHERE logon_auto=(SELECT logon_auto FROM user_tbl WHERE "
                            "kav_username=:kav_username)"),
             name);
    }
    const std::map<QString, QString> rows = Check();
    for (const QString& name : fine) {
        EXPECT_EQ(rows.at(name), remote_text::kDone) << name.toStdString();
        EXPECT_EQ(IssueState(name), issue_state::kIssued) << name.toStdString();
    }
    QStringList named;
    for (const QString& name : lost) {
        EXPECT_EQ(rows.at(name), lostReason) << name.toStdString();
        EXPECT_EQ(IssueState(name), issue_state::kPending) << name.toStdString();
        if (named.size() < 5) named << name + " : " + lostReason;
    }
    const QStringList messages = ui.service.MessageTexts();
    ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    EXPECT_EQ(messages[0], "次のKavユーザーのデータを読み込めないため、更新状態を確定できませんでした。\r\n\r\n" +
                               named.join("\r\n") + "\r\n（ほか2件）");
    const QStringList left = QDir(m_check).entryList(QDir::Files);
    ASSERT_EQ(left.size(), lost.size()) << left.join('|').toStdString();
    for (const QString& file : left) {
        EXPECT_TRUE(file.startsWith("KD-a-lost")) << file.toStdString();
    }
}

// A remote first issue that changed the operator ID, confirmed: one row per
// area, in the issued state. The export writes the issued values, also on a
// database whose earlier confirmation left the registered row ahead of the
// issued one; the list shows the user once; the deletion leaves no row.
TEST_F(IssuedRowsTest, AConfirmedRemoteFirstIssueKeepsOneRowPerAreaForExportListAndDeletion)
{
    const QString name = QStringLiteral("remote1");
    RegisterEveryArea(name);
    Issue(name, true, [](QWidget* dialog, int) { SetText(dialog, "Ed_StdOpId1", "OP2"); });
    Apply();
    ASSERT_EQ(Check().at(name), remote_text::kDone);
    for (const int area : kUsedAreas) {
        EXPECT_EQ(RowStates(area, AreaId(name, area)), "10") << "area " << area;
    }
    const auto exportedOperator = [&] {
        ui.service.Clear();
        ui.service.PushFile(world.File("all.csv"));
        ui.service.PushAnswer(MsgNo);
        Item("MF_CSV_All")->trigger();
        const QStringList items = QString::fromLatin1(ReadAll(world.File("all.csv")).split('\n').value(0)).split(u',');
        return items.value(4);
    };
    EXPECT_EQ(exportedOperator(), "OP2");

    // The registered row of standard area 1 as an earlier confirmation left
    // it, ahead of the issued row in the table.
    const int32_t std1 = AreaId(name, 0);
    Exec(QStringLiteral("CREATE TABLE kept AS SELECT * FROM std_tbl WHERE std_auto=%1").arg(std1));
    Exec(QStringLiteral("INSERT INTO kept SELECT * FROM kept"));
    Exec(QStringLiteral("UPDATE kept SET std_issue_status=0,operator_id='OP1' WHERE rowid=1"));
    Exec(QStringLiteral("DELETE FROM std_tbl WHERE std_auto=%1").arg(std1));
    Exec(QStringLiteral("INSERT INTO std_tbl SELECT * FROM kept ORDER BY rowid"));
    Exec(QStringLiteral("DROP TABLE kept"));
    ASSERT_EQ(RowStates(0, std1), "0,10");
    EXPECT_EQ(exportedOperator(), "OP2");

    Select(name);
    EXPECT_EQ(ListedNames().count(name), 1);
    std::map<int, int32_t> ids;
    for (const int area : kUsedAreas) ids[area] = AreaId(name, area);
    gUserForceDelete = true;  // as the settings allow
    Select(name);
    for (int i = 0; i < 3; ++i) ui.service.PushAnswer(MsgOk);
    ui.service.Clear();
    Item("MU_Delete")->trigger();
    EXPECT_EQ(ListedNames().count(name), 0) << ui.service.MessageTexts().join('|').toStdString();
    for (const auto& [area, id] : ids) {
        EXPECT_EQ(RowStates(area, id), "") << "area " << area;
    }
}

// A run refused (an emoji in the full name) or cancelled (the remote
// parameters) and then executed again with other choices does what the
// dialog shows the second time.
TEST_F(IssuedRowsTest, ARefusedOrCancelledRunLeavesTheChoicesAsTheDialogShowsThem)
{
    struct Case {
        const char* what;
        bool remote;
        bool extNotUpdateFirst;  // the first run keeps the extension area's data
        const char* extSecond;   // the extension area's task in the second run
        QList<int> updated;      // the areas the second run touches
        const char* extFile;     // the extension area's file afterwards
    };
    const QList<int> issued{0, 1, kAreaLogon, kAreaUArea, kAreaExt1};
    const Case cases[] = {
        {"refused, then the data updated", false, true, "更新", issued, "EXTNEW.dat"},
        {"refused, then deleted", false, false, "削除", {kAreaExt1}, nullptr},
        {"cancelled, then the data updated", true, true, "更新", issued, "EXTNEW.dat"},
        {"cancelled, then deleted", true, false, "削除", {kAreaExt1}, nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("u%1").arg(++n);
        RegisterEveryArea(name);
        IssueThroughMenu(name);
        // Typed whether or not the logon area is chosen: the run reads the field all the same.
        const auto fullName = [](QWidget* dialog, const QString& text) {
            dialog->findChild<QLineEdit*>("Ed_LogonFull")->setText(text);
        };
        const auto choose = [&](QWidget* dialog, int run) {
            auto* form = static_cast<TFormProperty*>(dialog);
            if (run == 0) {
                Choose(dialog, "Comb_TaskExtArea1", "更新");
                form->SetFileEdit(world.File("EXTNEW.dat"), dialog->findChild<KavEdit*>("Ed_Ext1File"));
                dialog->findChild<QCheckBox*>("Chk_Ext1NotUpdate")->setChecked(c.extNotUpdateFirst);
                fullName(dialog, c.remote ? QStringLiteral("Taro") : QStringLiteral("Taro \U0001F600"));
            } else {
                fullName(dialog, QStringLiteral("Taro"));
                if (QString::fromUtf8(c.extSecond) != "更新") {
                    Choose(dialog, "Comb_TaskExtArea1", QString::fromUtf8(c.extSecond));
                }
                dialog->findChild<QCheckBox*>("Chk_Ext1NotUpdate")->setChecked(false);
            }
        };
        const QStringList shown = Issue(name, c.remote, choose, [](int run) { return run > 0; }, 2);
        ASSERT_FALSE(shown.isEmpty());
        if (c.remote) {
            ASSERT_TRUE(shown.back().startsWith("リモート更新ファイルを作成しました。")) << shown.join('|').toStdString();
            ASSERT_EQ(IssueState(name), issue_state::kPending);
        } else {
            ASSERT_EQ(shown.size(), 2) << shown.join('|').toStdString();
            ASSERT_EQ(shown.back(), "認証キーの発行処理が完了しました。");
        }
        EXPECT_EQ(UpdatedAreas(name), c.updated);
        if (c.extFile != nullptr) {
            EXPECT_EQ(CurrentExtFile(name), QString::fromLatin1(c.extFile));
        }
    }
}

}  // namespace
}  // namespace kav::test
