#pragma once
// tokendesk's main window: options, the issue database it opens, the user
// list with its search, and the menus whose commands act on the selected
// user. Split by feature over main_window_*.cpp.

#include "app/caret_steps.h"
#include "app/command_road.h"
#include "app/command_table.h"
#include "app/main_options.h"
#include "app/menu_rules.h"
#include "app/users/user_list_data.h"
#include "app/users/user_list_sort.h"

#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QHelpEvent;
class QLabel;
class QMenu;

namespace Ui {
class TFormStavoMain;
}

namespace kav {

class KavEdit;
class TFormInit;
class TFormPWForce;
class TFormVersion;
class TFormUpdatePass;
class TFormKeyRead;
class TFormAreaName;
class TFormChgKavName;
class TFormSettings;
class TFormLogonFile;
class TFormLogonPass;
class TFormRemoteSettings;
class UserListModel;
class CenterDialogHook;

class TFormStavoMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormStavoMain(QWidget* parent = nullptr);
    ~TFormStavoMain() override;

    // False when the option key was missing at creation (the message was shown).
    bool CreatedWithOptions() const { return m_optionKeyFound; }
    bool DatabaseOpen() const { return m_dbOpen; }
    const MainOptions& Options() const { return m_options; }
    const TUserDataList& UserList() const { return m_list; }
    UserListSortState SortState() const { return m_sort; }
    QString StatusPanelText(int panel) const;
    // The window's menu items and the text they are found by in tests.
    QAction* Item(const char* objectName) const;

    // The user-list search of the search button (command 0).
    void Search();
    // Sorts by a column as a header click does.
    void SortByColumn(int column);
    // Hides or shows a column as the header menu does.
    void ToggleColumn(int column);
    // Command 101: store the column choice, then choose and open another database.
    void ChangeDatabase();

    // The road of a command handler: sets CommandCode, prepares (false: ends),
    // checks (false: refreshes, ends), runs afterCheck when given (false:
    // refreshes, ends), runs `show` (the command's dialog, shown modally),
    // makes the main window the message owner again and refreshes the list.
    // True when `show` ran. The steps one by one are below.
    bool RunCommandRoad(int16_t code, const std::function<void()>& show,
                        const std::function<bool()>& afterCheck = {});
    // The selected row as the road sees it.
    RoadSelection Selection() const;
    [[nodiscard]] bool PrepareCommand();
    [[nodiscard]] bool CheckBeforeCommand();
    void RefreshAfterCommand();
    [[nodiscard]] bool LoadSelectedUser(const QString& userName);
    // A dialog's list read with the window disabled behind the wait form
    // ("読み込み中です..."); what `read` gives.
    [[nodiscard]] bool ReadBehindWaitForm(const std::function<bool()>& read);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // main_window.cpp: creation, first showing, the view and option menus.
    void SetUpMenus();
    void SetUpStatusBar();
    void LayOutStatusBar();
    void FirstShow();
    void ApplyCountMenu();
    void OnShowCountAll();
    void OnShowCountLimit();
    void OnShowDBName();
    void OnVersion();
    void ShowPathInField();
    void ElidePathField();
    void SetItemEnabled(QAction* action, bool enabled);
    void SetBuilt(QAction* action);

    // main_window_layout.cpp: sizes that need the laid-out window.
    void SizeFromLayout();
    // The width the window gives a shown column: its share of the list's
    // width, never less than its caption and fixed texts need.
    [[nodiscard]] int WindowColumnWidth(int column) const;
    // The widths the window gives the shown columns together: each as
    // above, but where their shares fit in the list they still do, as far
    // as their least widths allow.
    [[nodiscard]] std::array<int, kUserListColumnCount> WindowColumnWidths(
        const std::array<bool, kUserListColumnCount>& shown) const;
    // The columns keep their shares of the list's width when it changes.
    void FollowListWidth();

    // main_window_users.cpp: rename, deletion, bulk deletion, area names,
    // the remote-mode switch and the settings.
    void SetUpUserCommands();
    void OnChangeUserName();
    void DeleteSelectedUser();
    void OnMultiDelete();
    void OnAreaName();
    void OnRemoteOn();
    void OnSettings();
    void ShowIssueMode();

        // main_window_path_field.cpp: the caret and hints of the status bar's path field.
    void SetUpPathField();
    void OnCaretEvent(CaretEvent event);
    bool OnStatusBarToolTip(QHelpEvent* event);

    // main_window_database.cpp: opening and creating the issue database.
    [[nodiscard]] bool OpenIssueDatabase(QString& error);
    void SetDatabaseMenus(bool open);
    void OpenAfterPathChosen();
    bool SaveDatabaseSettings();
    QString StartupQdvNumber() const;
    void ShowOpenError(const QString& error);
    void ApplyColumnFlags();
    void StoreColumnFlags();
    void StartUpdater();
    void ShowPwForce();

    // main_window_list.cpp: loading, sorting, columns, selection.
    [[nodiscard]] bool LoadUserList(QString& error);
    void OnSelectionChanged();
    void ApplyRowCommandStates(const RowCommandStates& states);
    void ShowColumnMenu(const QPoint& globalPos);
    int SelectedRow() const;
    void SelectRow(int row);
    void SetCountText();

    // main_window_commands.cpp
    void SetCommandCode(int16_t code);
    QString CurrentUserName() const;

    // main_window_property.cpp: the commands of the property dialog.
    void SetUpPropertyCommands();
    // The dialog's result; writeAlongside commits with the user's row.
    int ShowPropertyForm(std::function<int(QString&)> writeAlongside = {});
    void MU_UserNewClick();
    void MU_UpdateClick();
    void MU_ShowClick();
    void MU_CopyClick();
    void MK_IssueClick();
    void MK_InvalidClick();
    void MK_WriteToKeyClick();
    void ListView_UsersDblClick();
    [[nodiscard]] bool FingerprintCardMissing(bool remote);
    // main_window_logon.cpp: logon registration files (103), emergency codes (104).
    void SetUpLogonCommands();
    void MF_LogonFileClick();
    void MF_LogonPassClick();
    void LogonPassFormShow();

    // main_window_shutdown.cpp
    void SaveOnClose();

    // main_window_card.cpp: the card commands around the property dialog.
    void SetUpCardCommands();
    void PassChange(int16_t code);
    void ContinueIssue();
    void SpareCard();
    void FindByKey();
    void PassHChange();
    void ShowCardStatus();
    void KeyNameFile();
    void MK_ReadClick();
    [[nodiscard]] bool ReadCardIntoDatabase(QString& message);
    // main_window_csv.cpp: import, merge and the CSV exports.
    using CsvExportWork = std::function<bool(const std::function<void(int)>& progress, QString& error)>;
    void SetUpCsvCommands();
    void ImportCsvCommand(int16_t code);
    void ExportCsvCommand(int16_t code);
    void ListExportCommand();
    QString ChooseExportPath();
    void RunExport(const QString& path, const CsvExportWork& work);

    // main_window_remote.cpp: the status check of remote updates.
    void SetUpRemoteMenus();
    void OnCheckSettings();
    void OnRemoteCheck(int16_t code);
    void MR_RovexImportClick();  // 210, main_window_rovex.cpp

    const std::unique_ptr<Ui::TFormStavoMain> m_ui;
    MainOptions m_options;
    bool m_optionKeyFound = false;
    bool m_dbOpen = false;
    bool m_shown = false;
    bool m_closing = false;

    TUserDataList m_list;
    UserListModel* m_model = nullptr;
    UserListSortState m_sort;
    int m_referenceListWidth = 0;
    // Each column's width as a part of the list's width, kept while the
    // window resizes the columns (m_followingWidth).
    std::array<double, kUserListColumnCount> m_columnShares{};
    bool m_followingWidth = false;
    std::array<int, kUserListColumnCount> m_savedWidths{};
    QMenu* m_columnMenu = nullptr;

    QLabel* m_panel0 = nullptr;
    QLabel* m_panel1 = nullptr;
    KavEdit* m_pathField = nullptr;
    // The path the field shows, whole (the field may show it shortened).
    QString m_fieldPath;
    bool m_caretHidden = false;
    StatusBarLayout m_statusLayout;

    PreparedCommand m_prepared;
    // The search texts of the last search: reloads after commands use them,
    // not what has been typed into the edits since.
    QString m_searchUserName;
    QString m_searchSerialNo;
    bool m_cardSearch = false;        // the running search was started from the card
    bool m_keyFindBuilt = false;      // the card search arrives with the card commands
    bool m_passHChangeBuilt = false;  // as does the owner-password change
    bool m_keyFindRunning = false;    // a card search runs: its button waits
    std::array<bool, kUserListColumnCount> m_columnFlags{};
    QString m_openDialogFolder;
    QString m_importFolder;  // folders of the last file of each CSV command
    QString m_mergeFolder;
    QString m_exportFolder;
    QSet<QAction*> m_built;
    std::array<QAction*, static_cast<size_t>(RowCommand::Count)> m_rowCommandItems{};

    CenterDialogHook* m_centring = nullptr;
    TFormInit* m_formInit = nullptr;
    TFormPWForce* m_formPwForce = nullptr;
    TFormVersion* m_formVersion = nullptr;
    TFormUpdatePass* m_formUpdatePass = nullptr;
    TFormKeyRead* m_formKeyRead = nullptr;
    TFormAreaName* m_formAreaName = nullptr;
    TFormChgKavName* m_formChgKavName = nullptr;
    TFormSettings* m_formSettings = nullptr;
    QPointer<TFormLogonFile> m_formLogonFile;
    QPointer<TFormLogonPass> m_formLogonPass;
    TFormRemoteSettings* m_formRemoteSettings = nullptr;
};

}  // namespace kav
