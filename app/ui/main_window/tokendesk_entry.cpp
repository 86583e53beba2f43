#include "app/ui/main_window/tokendesk_entry.h"

#include "app/main_options.h"
#include "app/ui/main_window/main_window.h"
#include "card/ui/startup_form.h"
#include "core/binding/kav_first.h"
#include "core/state/kav_global.h"
#include "core/ui/kav_ui.h"
#include "platform/host_info.h"
#include "platform/instance_names.h"
#include "platform/named_mutex.h"
#include "platform/single_instance.h"
#include "platform/smb/smb_share_folder.h"

#include <QFileInfo>
#include <QWidget>

namespace kav {

TokendeskEntry::TokendeskEntry(std::function<bool()> login) : m_login(std::move(login)) {}

TokendeskEntry::~TokendeskEntry()
{
    End();
}

void TokendeskEntry::End()
{
    const bool hadWindow = m_window != nullptr;
    m_window.reset();
    if (m_librariesLoaded) {
        FreeAllKavDlls();
        m_librariesLoaded = false;
    }
    if (hadWindow) {
        const QString updater = UpdaterPath(platform::ProgramFolder());
        if (QFileInfo(updater).isFile()) {
            Ui().StartDetached(updater, {});
        }
    }
    m_instance.reset();
    m_mutex.reset();
}

TokendeskEntry::Outcome TokendeskEntry::Start()
{
    // Check folders given as share paths are reached through SMB.
    platform::InstallSmbShareFolder();
    m_mutex = std::make_unique<platform::NamedMutex>(platform::kTokendeskMutexName);
    if (m_mutex->State() == platform::MutexState::Failed) {
        return Outcome::NoMutex;
    }
    if (m_mutex->State() == platform::MutexState::AlreadyExists) {
        (void)platform::SingleInstance::ActivateRunning(platform::kTokendeskWindowClass);
        return Outcome::SecondCopy;
    }
    if (!LoadAllKavDlls()) {
        FreeAllKavDlls();
        return Outcome::LibrariesMissing;
    }
    m_librariesLoaded = true;
    if (!CheckStartupEnvironment()) {
        End();
        return Outcome::EnvironmentRefused;
    }
    m_window = std::make_unique<TFormStavoMain>();
    if (!m_window->CreatedWithOptions()) {
        End();
        return Outcome::OptionsMissing;
    }
    m_instance = std::make_unique<platform::SingleInstance>(platform::kTokendeskWindowClass, [this] {
        if (m_window) {
            if (m_window->isMinimized()) {
                m_window->showNormal();
            }
            m_window->raise();
            m_window->activateWindow();
        }
    });
    (void)m_instance->Listen();
    bool loggedIn = false;
    if (m_login) {
        loggedIn = m_login();
    } else {
        TFormStartup login;
        loggedIn = login.exec() == QDialog::Accepted;
    }
    if (!loggedIn) {
        End();
        return Outcome::LoginCancelled;
    }
    m_window->show();
    return Outcome::Running;
}

}  // namespace kav
