#include "core/ui_qt/list_columns.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>

namespace kav {
namespace {

const QString kFitterName = QStringLiteral("kavColumnFit");
const char kSettledProperty[] = "kavSettled";

QHeaderView* ColumnHeader(const QAbstractItemView* view)
{
    if (const auto* table = qobject_cast<const QTableView*>(view)) {
        return table->horizontalHeader();
    }
    if (const auto* tree = qobject_cast<const QTreeView*>(view)) {
        return tree->header();
    }
    return nullptr;
}

bool ColumnShown(const QHeaderView& header, int column)
{
    return !header.isSectionHidden(column) && header.sectionSize(column) > 0;
}

// Sits on one list: fits its columns when rows arrive, gives the room left to
// the widest text column, and shows the text of a cut cell as its tooltip.
class ColumnFitter : public QObject {
public:
    ColumnFitter(QAbstractItemView* view, ListRoom room)
        : QObject(view), m_view(view), m_viewport(view->viewport()), m_room(room)
    {
        setObjectName(kFitterName);
        m_viewport->installEventFilter(this);
    }

    void Attach(QAbstractItemModel* model)
    {
        if (m_model == model) {
            return;
        }
        if (m_model) {
            disconnect(m_model, nullptr, this, nullptr);
        }
        m_model = model;
        if (model) {
            // Rows and texts may come one at a time (and a list that is being
            // destroyed empties its model): the columns are fitted once the
            // moment's events are done, or before the window is sized.
            connect(model, &QAbstractItemModel::modelReset, this, &ColumnFitter::Schedule);
            connect(model, &QAbstractItemModel::rowsInserted, this, &ColumnFitter::Schedule);
            connect(model, &QAbstractItemModel::dataChanged, this, &ColumnFitter::Schedule);
        }
    }

    void Fit()
    {
        m_pending = false;
        if (!m_view->model() || m_room == ListRoom::KeepWidths) {
            return;
        }
        QHeaderView* header = ColumnHeader(m_view);
        if (!header) {
            // A plain list has one column: its widest text.
            if (m_room == ListRoom::AllColumns && !WindowSettled(m_view->window())) {
                AskForRoom(m_view->sizeHintForColumn(0));
            }
            return;
        }
        m_stretch = -1;
        int total = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (!ColumnShown(*header, column)) {
                continue;
            }
            if (auto* table = qobject_cast<QTableView*>(m_view)) {
                table->resizeColumnToContents(column);
            } else if (auto* tree = qobject_cast<QTreeView*>(m_view)) {
                tree->resizeColumnToContents(column);
            }
            const int width = header->sectionSize(column);
            total += width;
            if (m_stretch < 0 || width > m_stretchBase) {
                m_stretch = column;
                m_stretchBase = width;
            }
        }
        if (m_room == ListRoom::AllColumns && !WindowSettled(m_view->window())) {
            AskForRoom(total);
        }
        Stretch();
    }

    void FinishPending()
    {
        if (m_pending) {
            Fit();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Compared with the viewport kept at the start: the view's own
        // members must not be called here, as the viewport still sends
        // events while the view around it is being destroyed.
        if (watched == m_viewport) {
            if (event->type() == QEvent::ToolTip) {
                return ShowCutText(static_cast<QHelpEvent*>(event));
            }
            if (event->type() == QEvent::Resize) {
                Stretch();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Schedule()
    {
        if (!m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, &ColumnFitter::FinishPending);
        }
    }

    // The widest text column takes what the other columns leave of the
    // list's width, never less than its own text; in a window that keeps its
    // size, never less than its caption, and its cut cells show their text
    // as tooltip.
    void Stretch()
    {
        QHeaderView* header = ColumnHeader(m_view);
        if (!header || m_stretch < 0 || m_stretch >= header->count() || !ColumnShown(*header, m_stretch)) {
            return;
        }
        int others = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (column != m_stretch && ColumnShown(*header, column)) {
                others += header->sectionSize(column);
            }
        }
        const int room = m_view->viewport()->width() - others;
        const int width = WindowSettled(m_view->window())
                              ? std::max(room, std::min(m_stretchBase, header->sectionSizeHint(m_stretch)))
                              : std::max(m_stretchBase, room);
        if (width != header->sectionSize(m_stretch)) {
            header->resizeSection(m_stretch, width);
        }
    }

    // The list wants the room of all its columns, within the screen.
    void AskForRoom(int columns)
    {
        int width = columns + 2 * m_view->frameWidth() +
                    m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
        if (const auto* table = qobject_cast<const QTableView*>(m_view); table && !table->verticalHeader()->isHidden()) {
            width += table->verticalHeader()->sizeHint().width();
        }
        if (const QScreen* screen = m_view->screen()) {
            width = std::min(width, screen->availableGeometry().width() * 9 / 10);
        }
        m_view->setMinimumWidth(width);
    }

    bool ShowCutText(QHelpEvent* help)
    {
        const QModelIndex index = m_view->indexAt(help->pos());
        // A cell with a tooltip of its own keeps it.
        if (!index.isValid() || index.data(Qt::ToolTipRole).isValid() || !CellIsCut(*m_view, index)) {
            return false;
        }
        QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), m_view->viewport(),
                           m_view->visualRect(index));
        return true;
    }

    QAbstractItemView* m_view;
    QWidget* m_viewport;
    ListRoom m_room;
    QPointer<QAbstractItemModel> m_model;
    bool m_pending = false;
    int m_stretch = -1;
    int m_stretchBase = 0;
};

ColumnFitter* FitterOf(const QAbstractItemView* view)
{
    return static_cast<ColumnFitter*>(view->findChild<QObject*>(kFitterName, Qt::FindDirectChildrenOnly));
}

}  // namespace

void FitColumnsToContents(QAbstractItemView* view, ListRoom room)
{
    ColumnFitter* fitter = FitterOf(view);
    if (!fitter) {
        fitter = new ColumnFitter(view, room);
    }
    fitter->Attach(view->model());
    fitter->Fit();
}

void SetWindowSettled(QWidget* window, bool settled)
{
    window->setProperty(kSettledProperty, settled);
}

bool WindowSettled(const QWidget* window)
{
    return window && window->property(kSettledProperty).toBool();
}

void FinishColumnFits(QWidget* window)
{
    for (const QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        if (ColumnFitter* fitter = FitterOf(view)) {
            fitter->FinishPending();
        }
    }
}

void UseLineHighRows(QTableView* view)
{
    const int indicator = view->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, view);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(std::max(view->fontMetrics().height(), indicator) + 4);
}

bool CellIsCut(const QAbstractItemView& view, const QModelIndex& index)
{
    if (index.data(Qt::DisplayRole).toString().isEmpty()) {
        return false;
    }
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.font = view.font();
    option.textElideMode = view.textElideMode();
    const int icon = view.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &view);
    option.decorationSize = view.iconSize().isValid() ? view.iconSize() : QSize(icon, icon);
    const int needed = view.itemDelegateForIndex(index)->sizeHint(option, index).width();
    return needed > view.visualRect(index).width();
}

}  // namespace kav
