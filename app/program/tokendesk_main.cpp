// tokendesk: the administrator's program of the Kav Keydesk suite.
#include "app/ui/main_window/tokendesk_entry.h"
#include "card/ui/card_progress_form.h"
#include "card/ui/result_form.h"
#include "core/ui_qt/qt_translations.h"
#include "core/ui_qt/qt_ui_service.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kav::UseJapanese(app);
    kav::QtUiService ui;
    kav::SetUiService(&ui);
    // The card work reports on the wait form and ends a failed run with the result dialog.
    kav::WaitFormProgress progress;
    kav::SetCardProgress(&progress);
    int code = 0;
    {
        const kav::ResultDialogInstallation resultDialog;
        kav::TokendeskEntry entry;
        if (entry.Start() == kav::TokendeskEntry::Outcome::Running) {
            code = app.exec();
        }
    }
    kav::SetCardProgress(nullptr);
    kav::SetUiService(nullptr);
    return code;
}
