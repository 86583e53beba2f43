#include "core/ui_qt/kav_dialog.h"

#include <QAbstractSpinBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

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

void CentreOnScreen(QWidget* dialog)
{
    dialog->adjustSize();
    if (const QScreen* screen = dialog->screen()) {
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
}

KavDialog::KavDialog(QWidget* parent) : QDialog(parent) {}

void KavDialog::done(int result)
{
    QDialog::done(result == QDialog::Accepted ? QDialog::Accepted : QDialog::Rejected);
}

void KavDialog::showEvent(QShowEvent* event)
{
    // Edits made by setupUi or later exist by now.
    InstallEditFocusColours(this);
    SetMessageOwner(this);
    QDialog::showEvent(event);
}

}  // namespace kav
