#include "core/ui_qt/file_dialog.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QStyle>
#include <QTreeView>

#include "core/ui/kav_ui.h"
#include "core/ui_qt/list_columns.h"

namespace kav {
namespace {

// The file system model's columns.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

// Qt's file system model writes its sizes and dates in the machine's
// locale, not in the programs' Japanese one: they are written again here.
class JapaneseFileDetails : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files && role == Qt::DisplayRole) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == kDateColumn) {
                return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
            }
            if (index.column() == kSizeColumn && !files->isDir(source)) {
                return QLocale().formattedDataSize(files->size(source));
            }
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Qt's file dialog, holding to two rules of the requests: a saved name gets
// the request's extension before the dialog asks whether to replace a file,
// so that the question is asked for the file that will be written; and a new
// file may be named only in a folder that exists.
class RequestFileDialog : public QFileDialog {
public:
    RequestFileDialog(QWidget* parent, const FileRequest& request, const QString& start)
        : QFileDialog(parent, request.caption, start, request.filter), m_request(request)
    {
    }

    void accept() override
    {
        const QString typed = selectedFiles().value(0);
        const QFileInfo chosen(typed);
        if (typed.isEmpty() || chosen.isDir()) {
            QFileDialog::accept();  // a folder is opened, as Qt's dialog does
            return;
        }
        if (m_request.kind == FileRequest::OpenOrNew && !chosen.exists() && !chosen.absoluteDir().exists()) {
            QMessageBox::warning(this, windowTitle(),
                                 QCoreApplication::translate("QFileDialog",
                                                             "%1\nDirectory not found.\nPlease verify the "
                                                             "correct directory name was given.")
                                     .arg(QDir::toNativeSeparators(chosen.absolutePath())));
            return;
        }
        // The name stands in the dialog's name field as typed (relative to
        // the folder shown, or whole); the extension goes after it there.
        auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (m_request.kind == FileRequest::Save && !m_request.extension.isEmpty() && name &&
            WithExtension(typed, m_request.extension) != typed) {
            name->setText(name->text() + m_request.extension);
        }
        QFileDialog::accept();
    }

private:
    const FileRequest& m_request;
};

}  // namespace

void PrepareFileDialog(QFileDialog& dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    auto* dates = new JapaneseFileDetails(&dialog);
    dialog.setProxyModel(dates);
    for (QAbstractItemView* view : dialog.findChildren<QAbstractItemView*>()) {
        if (!qobject_cast<QHeaderView*>(view)) {
            FitColumnsToContents(view, ListRoom::KeepWidths);
        }
    }
    // The places at the left show their names whole.
    if (auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"))) {
        places->setMinimumWidth(places->sizeHintForColumn(0) + 2 * places->frameWidth() +
                                places->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, places));
    }
    // The size, type and date columns hold their texts; the name column
    // keeps what is left, its cut names in their tooltips.
    if (auto* tree = dialog.findChild<QTreeView*>()) {
        const auto fit = [tree] {
            for (int column = kSizeColumn; column <= kDateColumn; ++column) {
                tree->resizeColumnToContents(column);
            }
        };
        if (auto* files = qobject_cast<QFileSystemModel*>(dates->sourceModel())) {
            QObject::connect(files, &QFileSystemModel::directoryLoaded, tree, fit);
        }
        fit();
        tree->header()->setStretchLastSection(false);
        tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}

QString ExecFileDialog(const FileRequest& request, QWidget* parent)
{
    QString start = request.directory;
    if (request.kind != FileRequest::Folder && !request.fileName.isEmpty()) {
        start = request.directory.isEmpty() ? request.fileName : request.directory + u'/' + request.fileName;
    }
    RequestFileDialog dialog(parent, request, start);
    switch (request.kind) {
    case FileRequest::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileRequest::OpenOrNew:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case FileRequest::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case FileRequest::Folder:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    PrepareFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles().value(0);
}

}  // namespace kav
