// tokendesk: the administrator's program of the Kav Keydesk suite.
#include "app/ui/tokendesk_entry.h"
#include "core/ui/qt/qt_translations.h"
#include "core/ui/qt/qt_ui_service.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kav::InstallQtTranslations(app);
    kav::QtUiService ui;
    kav::SetUiService(&ui);
    int code = 0;
    {
        kav::TokendeskEntry entry;
        if (entry.Start() == kav::TokendeskEntry::Outcome::Running) {
            code = app.exec();
        }
    }
    kav::SetUiService(nullptr);
    return code;
}
