#pragma once
// The main window on a new database of its own with the simulated QDV, the
// administrator logged in and a blank card in the reader: the base of the
// tests that run the card commands through their menu items.

#include "card/records/kav_card_progress.h"
#include "card/ui/card_progress_form.h"
#include "card/ui/result_form.h"
#include "tests/app/main_window/open_window_fixture.h"

#include <QAction>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

namespace kav::test {

// Whether the administrator can choose the item: it and every menu above it
// are enabled.
[[nodiscard]] bool Offered(const QAction* item);

class CardMenuTest : public OpenWindowTest {
protected:
    void SetUp() override {}  // each test opens the window it needs

    // The simulated QDV with the administrator logged in, a blank card in the
    // reader, and the window opened on a new database at dbFile.
    void Start(const QString& dbFile, bool fixedIssuer = false, bool opens = true);
    // Start on a new database in the test's folder, with the area name "Office" registered.
    void StartOnNewDatabase(bool fixedIssuer = false);

    // Puts a new blank card into the reader; its serial.
    QString NewCard();
    QAction* Item(const char* name);
    void Select(const QString& name);
    QString SelectedName() const;
    // The newest issue state of the user as the database holds it.
    int64_t IssueState(const QString& name);
    // The procedures of the card system's journal since it was last cleared, in call order.
    QStringList Journal() const;

    // Issues the selected user's areas to the card in the reader through
    // "発行／更新／削除(&I)...", with kMenuIssuer and kMenuOwner.
    void IssueThroughMenu(const QString& name);
    // Changes the selected user's passwords as a remote update through the
    // item, answering the remote parameters with OK and the folder question No.
    void RemotePassChange(const char* item);
    // Sets the status check to a local folder through "MR_CheckSettings".
    void SetLocalCheckFolder(const QString& folder);
    // Registers each user, with a new card of its own, and writes the CSV
    // list that gives each of them standard area 1 "Office" remotely; its path.
    QString WriteOfficeList(const QStringList& names);
    // The CSV-list pass of the list through "MR_RovexImport" with the issued
    // user `selected` chosen, kMenuIssuer and kMenuOwner: each listed user's
    // row text, and the messages in ui.
    std::map<QString, QString> RunListPass(const QString& list, const QString& selected);

    QString m_serial;  // the card in the reader at the start
    // The card work reports as the program's does.
    struct ProgressInstallation {
        ProgressInstallation() { SetCardProgress(&progress); }
        ~ProgressInstallation() { SetCardProgress(nullptr); }
        WaitFormProgress progress;
    } m_progress;
    std::unique_ptr<ResultDialogInstallation> m_resultDialog;
};

inline constexpr char kMenuIssuer[] = "issuer-01";
inline constexpr char kMenuOwner[] = "owner-001";

}  // namespace kav::test
