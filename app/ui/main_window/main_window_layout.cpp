// Sizes of the main window that can only be known once it is laid out: the
// reference width of the list's columns and the window's minimum size.
#include "app/ui/main_window/main_window.h"

#include "app/ui/user_list_view.h"
#include "ui_main_window.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>
#include <cmath>

namespace kav {
namespace {

// The width a cell of the list needs for the text, as the style lays a cell out.
int CellWidth(const UserListView& view, const QString& text)
{
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.font = view.font();
    option.fontMetrics = QFontMetrics(option.font);
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    return view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).width();
}

// The width a column needs for its caption and, for the key state, the
// longest text it can show, as the header and the cells paint them.
int ColumnFloor(const UserListView& view, int column)
{
    int floor = view.horizontalHeader()->sectionSizeHint(column);
    if (column == ColKeyStatus) {
        int widest = 0;
        for (const QString& text : KeyStatusTexts()) {
            widest = std::max(widest, CellWidth(view, text));
        }
        // The grid line takes a pixel of the column.
        floor = std::max(floor, widest + (view.showGrid() ? 1 : 0));
    }
    return floor;
}

// The width the columns share: the list inside its frame, whether or not
// its scroll bars show.
int ListWidth(const UserListView& view)
{
    return view.contentsRect().width();
}

}  // namespace

void TFormStavoMain::SizeFromLayout()
{
    // Every column width derives from the width the columns share: the
    // list as laid out, not the size of an unshown widget.
    UserListView* view = m_ui->ListView_Users;
    m_referenceListWidth = ListWidth(*view);
    std::array<bool, kUserListColumnCount> all{};
    all.fill(true);
    const std::array<int, kUserListColumnCount> widths = WindowColumnWidths(all);
    for (int c = 0; c < kUserListColumnCount; ++c) {
        view->setColumnWidth(c, widths[static_cast<size_t>(c)]);
    }
    // From now on a column keeps its share of the list's width, whoever set it.
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        if (!m_followingWidth && m_referenceListWidth > 0) {
            m_columnShares[static_cast<size_t>(column)] = static_cast<double>(size) / m_referenceListWidth;
        }
    });
    for (int c = 0; c < kUserListColumnCount; ++c) {
        m_columnShares[static_cast<size_t>(c)] = static_cast<double>(view->columnWidth(c)) / m_referenceListWidth;
    }
    view->installEventFilter(this);

    // No label or button of the search bar is squeezed, every menu title
    // stays in the menu bar and the status bar keeps its height.
    const QSize central = m_ui->CentralPanel->minimumSizeHint();
    const int width = std::max(central.width(), menuBar()->sizeHint().width());
    const int height = menuBar()->sizeHint().height() + central.height() + m_ui->StatusBar_Main->minimumHeight();
    setMinimumSize(width, height);
}

int TFormStavoMain::WindowColumnWidth(int column) const
{
    return std::max(UserListColumnWidth(column, m_referenceListWidth), ColumnFloor(*m_ui->ListView_Users, column));
}

std::array<int, kUserListColumnCount> TFormStavoMain::WindowColumnWidths(
    const std::array<bool, kUserListColumnCount>& shown) const
{
    std::array<int, kUserListColumnCount> widths{};
    std::array<int, kUserListColumnCount> room{};  // what a column has above its least width
    int byShares = 0;
    int total = 0;
    int roomTotal = 0;
    for (size_t c = 0; c < widths.size(); ++c) {
        if (!shown[c]) {
            continue;
        }
        const int share = UserListColumnWidth(static_cast<int>(c), m_referenceListWidth);
        const int floor = ColumnFloor(*m_ui->ListView_Users, static_cast<int>(c));
        widths[c] = std::max(share, floor);
        room[c] = widths[c] - floor;
        byShares += share;
        total += widths[c];
        roomTotal += room[c];
    }
    // Columns whose shares fit in the list still fit: what the least widths
    // add is taken from the columns with room to spare, in proportion.
    const int excess = total - m_referenceListWidth;
    if (byShares <= m_referenceListWidth && excess > 0 && roomTotal > 0) {
        for (size_t c = 0; c < widths.size(); ++c) {
            const int64_t cut = (static_cast<int64_t>(excess) * room[c] + roomTotal - 1) / roomTotal;
            widths[c] -= static_cast<int>(std::min<int64_t>(cut, room[c]));
        }
    }
    return widths;
}

void TFormStavoMain::FollowListWidth()
{
    UserListView* view = m_ui->ListView_Users;
    const int listWidth = ListWidth(*view);
    if (m_referenceListWidth <= 0 || listWidth <= 0 || listWidth == m_referenceListWidth) {
        return;
    }
    m_referenceListWidth = listWidth;
    m_followingWidth = true;
    for (int c = 0; c < kUserListColumnCount; ++c) {
        const int width = view->columnWidth(c);
        if (width == 0) {
            continue;  // hidden
        }
        // A narrower window does not cut a caption, unless the administrator
        // made the column that narrow.
        const int share = static_cast<int>(std::lround(m_columnShares[static_cast<size_t>(c)] * listWidth));
        view->setColumnWidth(c, std::max(share, std::min(ColumnFloor(*view, c), width)));
    }
    m_followingWidth = false;
}

}  // namespace kav
