#include "core/ui_qt/kav_dialog.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

#include "core/ui/dialog_placement.h"
#include "core/ui_qt/list_columns.h"
#include "core/ui_qt/message_owner.h"

namespace kav {
namespace {

class EditFocusColour : public QObject {
public:
    explicit EditFocusColour(QWidget* edit) : QObject(edit)
    {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Active, QPalette::Button));
        edit->setPalette(palette);
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            auto* edit = static_cast<QWidget*>(watched);
            QPalette palette = edit->palette();
            const QColor colour =
                event->type() == QEvent::FocusIn ? kFocusColour : QPalette().color(QPalette::Active, QPalette::Base);
            palette.setColor(QPalette::Active, QPalette::Base, colour);
            palette.setColor(QPalette::Inactive, QPalette::Base, colour);
            edit->setPalette(palette);
        }
        return false;
    }
};

}  // namespace

void InstallEditFocusColour(QWidget* edit)
{
    static const char kInstalled[] = "kavFocusColour";
    if (edit && !edit->property(kInstalled).toBool()) {
        edit->setProperty(kInstalled, true);
        new EditFocusColour(edit);
    }
}

void InstallEditFocusColours(QWidget* root)
{
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // The line edit inside a spin box is coloured through its spin box.
        if (!qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) {
            InstallEditFocusColour(edit);
        }
    }
    for (QPlainTextEdit* edit : root->findChildren<QPlainTextEdit*>()) {
        InstallEditFocusColour(edit);
    }
    for (QTextEdit* edit : root->findChildren<QTextEdit*>()) {
        InstallEditFocusColour(edit);
    }
    for (QAbstractSpinBox* edit : root->findChildren<QAbstractSpinBox*>()) {
        InstallEditFocusColour(edit);
    }
}

namespace {

// The window frame around a window: the real one once the window is on the
// screen, else room for a title bar and borders.
QMargins FrameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    if (frame != inner) {
        return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                frame.bottom() - inner.bottom()};
    }
    const int border = 4;
    return {border, window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + border, border, border};
}

}  // namespace

void FitToScreen(QWidget* window)
{
    FinishColumnFits(window);
    if (QLayout* layout = window->layout()) {
        layout->activate();
    }
    // A window that nothing sized yet starts from its contents, as Qt's own
    // first showing does, but without Qt's cap at two thirds of the screen.
    QSize size = window->testAttribute(Qt::WA_Resized) ? window->size().expandedTo(window->sizeHint())
                                                        : window->sizeHint();
    size = size.expandedTo(window->minimumSize());
    if (const QScreen* screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        const QMargins frame = FrameMargins(window);
        size = size.boundedTo(area.size() - QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
        // A window on the screen grows where it stands, not past the screen's edge.
        if (window->isVisible()) {
            const QPoint room = area.bottomRight() - window->geometry().topLeft() -
                                QPoint(frame.right() - 1, frame.bottom() - 1);
            size = size.boundedTo(QSize(room.x(), room.y())).expandedTo(window->size());
        }
    }
    window->resize(size);
}

void CentreOverOwner(QWidget* dialog)
{
    const QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const QScreen* screen = owner && owner->screen() ? owner->screen() : dialog->screen();
    if (!owner || !owner->isVisible() || !screen) {
        return;
    }
    const QMargins frame = FrameMargins(dialog);
    const QSize frameSize = dialog->size().grownBy(frame);
    dialog->move(PlaceOverOwner(owner->frameGeometry(), frameSize, screen->availableGeometry()));
}

void CentreOnScreen(QWidget* dialog)
{
    FitToScreen(dialog);
    if (const QScreen* screen = dialog->screen()) {
        const QRect area = screen->availableGeometry();
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(area.center());
        // A window's position is that of its frame.
        dialog->move(frame.left(), std::max(frame.top(), area.top()));
    }
}

KavDialog::KavDialog(QWidget* parent) : QDialog(parent) {}

void KavDialog::done(int result)
{
    QDialog::done(result == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected);
}

void KavDialog::setVisible(bool visible)
{
    if (!visible || isVisible()) {
        if (!visible) {
            // Its next showing sizes it again.
            SetWindowSettled(this, false);
        }
        QDialog::setVisible(visible);
        return;
    }
    // Sized before it is placed, so that it is centred at the size it opens
    // with: over the window that opened it and inside the screen, also when
    // it is larger than that window. A dialog that its opener placed (centred
    // on the screen) stays where it was put.
    FitToScreen(this);
    m_opening = true;
    if (!testAttribute(Qt::WA_Moved)) {
        CentreOverOwner(this);
    }
    QDialog::setVisible(true);
    // As with Qt's own placement, each showing is placed anew.
    setAttribute(Qt::WA_Moved, false);
}

void KavDialog::showEvent(QShowEvent* event)
{
    // Edits made by setupUi or later exist by now.
    InstallEditFocusColours(this);
    SetMessageOwner(this);
    QDialog::showEvent(event);
    // What a dialog fills in when it is shown (a mode's controls, a card's
    // state, list rows) may want more room than it had before. From then on
    // it keeps its size while in use: lists filled later fit their columns
    // into the room they have.
    QTimer::singleShot(0, this, [this] {
        FitToScreen(this);
        SetWindowSettled(this, true);
    });
    if (m_opening) {
        m_opening = false;
        Opened();
    }
}

}  // namespace kav
