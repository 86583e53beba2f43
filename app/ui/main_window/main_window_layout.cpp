// Sizes of the main window that can only be known once it is laid out: the
// reference width of the list's columns and the window's minimum size.
#include "app/ui/main_window/main_window.h"

#include "app/ui/user_list_view.h"
#include "ui_main_window.h"

#include <QLayout>
#include <QMenuBar>
#include <QStatusBar>

namespace kav {

void TFormStavoMain::SizeFromLayout()
{
    // Every column width derives from the width the columns share: the
    // list's viewport as laid out, not the size of an unshown widget.
    UserListView* view = m_ui->ListView_Users;
    m_referenceListWidth = view->viewport()->width();
    for (int c = 0; c < kUserListColumnCount; ++c) {
        view->setColumnWidth(c, UserListColumnWidth(c, m_referenceListWidth));
    }

    // No label or button of the search bar is squeezed, every menu title
    // stays in the menu bar and the status bar keeps its height.
    const QSize central = m_ui->CentralPanel->minimumSizeHint();
    const int width = std::max(central.width(), menuBar()->sizeHint().width());
    const int height = menuBar()->sizeHint().height() + central.height() + m_ui->StatusBar_Main->minimumHeight();
    setMinimumSize(width, height);
}

}  // namespace kav
