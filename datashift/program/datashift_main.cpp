// The converter's program entry: one instance per user session (a second
// start brings the first window forward), the QDV library bound, the login,
// then the main window until it is closed.

#include "core/binding/kav_lib.h"
#include "core/result/kav_message_box.h"
#include "core/ui_qt/qt_translations.h"
#include "core/ui_qt/qt_ui_service.h"
#include "datashift/ui/converter_login.h"
#include "datashift/ui/dti_main_form.h"
#include "platform/instance_names.h"
#include "platform/named_mutex.h"
#include "platform/single_instance.h"
#include "platform/ui/window_activation.h"

#include <QApplication>

namespace {

// The name is needed both to load the library and to free it, on the failed-load path too.
const QString kQdvLibrary = QStringLiteral("KAVQDV32.DLL");

int DatashiftMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    kav::UseJapanese(app);
    // A local of this function, so the name stays held until the windows are gone.
    const kav::platform::NamedMutex mutex(kav::platform::kDatashiftMutexName);
    if (mutex.State() == kav::platform::MutexState::Failed)
        return 0;
    if (mutex.State() == kav::platform::MutexState::AlreadyExists) {
        (void)kav::platform::SingleInstance::ActivateRunning(kav::platform::kDatashiftWindowClass);
        return 0;
    }

    kav::QtUiService uiService;
    // uiService lives in this stack frame, so both later exit paths clear the pointer before
    // returning. It is set ahead of the main form because that form's constructor may already show
    // an error box.
    kav::SetUiService(&uiService);
    kav::SetProgramTitle(QString::fromUtf8(kav::kDbConverterTitle));
    if (!kav::LoadKavDll(kQdvLibrary)) {
        kav::FreeKavDll(kQdvLibrary);
        kav::SetUiService(nullptr);
        return 0;
    }

    int exitCode = 0;
    {
        // Built before the login is shown, so an error about missing settings appears ahead of it.
        // The inner block destroys both windows before the library is freed.
        kav::TFormDtIMain mainForm;
        kav::ConverterLogin login;
        // Declared last, so it is destroyed before the two windows its callback holds by
        // reference.
        kav::platform::SingleInstance instance(kav::platform::kDatashiftWindowClass, [&login, &mainForm] {
            kav::platform::BringWindowForward(kav::WindowToActivate(&login, &mainForm));
        });
        (void)instance.Listen();
        // Any other result skips the event loop and leaves the exit code at 0.
        if (login.exec() == QDialog::Accepted) {
            mainForm.show();
            exitCode = app.exec();
        }
    }
    kav::FreeKavDll(kQdvLibrary);
    kav::SetUiService(nullptr);
    return exitCode;
}

}  // namespace

int main(int argc, char** argv)
{
    return DatashiftMain(argc, argv);
}
