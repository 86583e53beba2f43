#pragma once
// The continuous issue: users with complete data but no card are listed and
// ticked; one issuer and one owner password serve all of them; one card per
// ticked user is asked for and issued.

#include "card/areas/kav_area_slots.h"
#include "card/driver/kav_continue_issue.h"
#include "card/driver/kav_continue_list.h"
#include "core/ui_qt/kav_dialog.h"

#include <memory>
#include <optional>

class QAction;
class QLabel;

namespace Ui {
class TFormContinue;
}

namespace kav {

class ContinueListModel;

class TFormContinue : public KavDialog {
    Q_OBJECT
public:
    explicit TFormContinue(QWidget* parent = nullptr);
    ~TFormContinue() override;

    [[nodiscard]] bool GetUserListData(QString& message);
    const TContinueDataList& Rows() const { return m_rows; }

    void Btn_FindClick();
    void Btn_IssueClick();
    void SelectAll(bool ticked);
    void SortByColumn(int column);

protected:
    void Opened() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool CheckPassword(QString& message);
    void ErrorEnding(const QString& message);
    [[nodiscard]] bool RecordUnrecorded();
    void IssuedEnding();
    void UpdateSelectControls();
    void SetSelectControls(bool selectAll, bool deselectAll);

    const std::unique_ptr<Ui::TFormContinue> m_ui;
    TContinueDataList m_rows;
    ContinueListModel* m_model = nullptr;
    ContinueSort m_sort;
    QString m_searchText;
    PasswordBuffers m_buffers;
    // A card of the last start that the register missed, recorded by the
    // next start before any other card; the user it belongs to.
    std::optional<UnrecordedIssue> m_unrecorded;
    QString m_unrecordedUser;
    QLabel* m_panel0 = nullptr;
    QLabel* m_panel1 = nullptr;
    QAction* m_issue = nullptr;
    QAction* m_selectAll = nullptr;
    QAction* m_deselectAll = nullptr;
};

}  // namespace kav
