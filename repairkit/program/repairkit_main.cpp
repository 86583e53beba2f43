// repairkit: replaces the installed programs by the newer copies shipped
// beside it. No window; one message box tells the outcome.

#include <QApplication>

#include "core/ui/kav_ui.h"
#include "core/ui_qt/qt_translations.h"
#include "core/ui_qt/qt_ui_service.h"
#include "repairkit/form_chg_main.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    kav::UseJapanese(app);
    kav::QtUiService ui;
    kav::SetUiService(&ui);
    const int code = kav::repairkit::RepairkitMain(kav::repairkit::FixSetup::Defaults());
    kav::SetUiService(nullptr);
    return code;
}
