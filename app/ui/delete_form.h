#pragma once
// The bulk-deletion dialog: the users that have nothing on a card, each with
// a check mark, deleted together in one batch.

#include "app/delete_list.h"
#include "app/ui/delete_list_model.h"
#include "core/ui_qt/kav_dialog.h"

#include <memory>

class QAction;
class QLabel;

namespace Ui {
class TFormDelete;
}

namespace kav {

class CheckListModel;

class TFormDelete : public KavDialog {
    Q_OBJECT
public:
    explicit TFormDelete(QWidget* parent = nullptr);
    ~TFormDelete() override;

    // Fills the list; false with the database message when the query failed
    // (the rows fetched so far stay listed).
    [[nodiscard]] bool GetUserListData(QString& message);

    const TDeleteDataList& List() const { return m_list; }
    QString StatusPanelText(int panel) const;

    void DeleteChecked();
    void CheckAll(bool checked);
    void SortByColumn(int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateCheckButtons();
    void ToggleSelectedRows();

    const std::unique_ptr<Ui::TFormDelete> m_ui;
    TDeleteDataList m_list;
    DeleteRowSource m_rows{m_list};
    CheckListModel* m_model = nullptr;
    DeleteSortState m_sort;
    QLabel* m_panel0 = nullptr;
    QLabel* m_panel1 = nullptr;
    QAction* m_selectAll = nullptr;
    QAction* m_deselectAll = nullptr;
};

}  // namespace kav
