#include "core/ui_qt/qt_ui_service.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include "core/ui_qt/file_dialog.h"

namespace kav {
namespace {

QMessageBox::Icon ToQtIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Warning:
        return QMessageBox::Warning;
    case MsgIcon::Error:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMap {
    MsgButton ours;
    QMessageBox::StandardButton qt;
};

constexpr ButtonMap kButtons[] = {
    {MsgOk, QMessageBox::Ok},       {MsgCancel, QMessageBox::Cancel}, {MsgYes, QMessageBox::Yes},
    {MsgNo, QMessageBox::No},       {MsgAbort, QMessageBox::Abort},   {MsgRetry, QMessageBox::Retry},
    {MsgIgnore, QMessageBox::Ignore},
};

}  // namespace

MsgButton QtUiService::ShowMessage(const MessageRequest& request)
{
    QMessageBox box(ToQtIcon(request.icon), request.title, request.text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    for (const ButtonMap& b : kButtons) {
        if (request.buttons & b.ours) {
            QAbstractButton* button = box.addButton(b.qt);
            if (b.ours == request.defaultButton) {
                box.setDefaultButton(static_cast<QPushButton*>(button));
            }
        }
    }
    box.exec();
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const ButtonMap& b : kButtons) {
        if (b.qt == clicked) {
            return b.ours;
        }
    }
    return MsgCancel;
}

QString QtUiService::ChooseFile(const FileRequest& request)
{
    return ExecFileDialog(request, QApplication::activeWindow());
}

bool QtUiService::OpenFolder(const QString& folder)
{
    // False when the desktop has no launcher for folders (no xdg-open and no
    // known desktop environment), or the folder is gone.
    return QFileInfo(folder).isDir() && QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

bool QtUiService::StartDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

}  // namespace kav
