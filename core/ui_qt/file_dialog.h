#pragma once
// The file dialogs of the programs (open, save, choose a folder): Qt's own
// dialog, the same on every desktop, in Japanese whatever the machine's
// locale: its modification dates read as a Japanese desktop writes them
// ("2026/12/18 10:47"), its columns show their text and a cut cell shows its
// whole text as tooltip.

#include <QString>

class QFileDialog;
class QWidget;

namespace kav {

struct FileRequest;

// Sets up a file dialog as described above (its views, its date column).
void PrepareFileDialog(QFileDialog& dialog);

// Shows the dialog that the request asks for; the chosen path, or empty when cancelled.
[[nodiscard]] QString ExecFileDialog(const FileRequest& request, QWidget* parent);

}  // namespace kav
