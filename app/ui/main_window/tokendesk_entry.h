#pragma once
// The start of tokendesk: one copy per desktop, the card libraries bound,
// the machine's set-up checked, the main window and its kept dialogs
// created, the administrator's login; then the message loop runs.

#include <QString>
#include <functional>
#include <memory>

namespace kav {

namespace platform {
class NamedMutex;
class SingleInstance;
}  // namespace platform

class TFormStavoMain;

class TokendeskEntry {
public:
    enum class Outcome {
        Running,             // the main window is shown; run the message loop
        NoMutex,             // the mutex could not be made: silent end
        SecondCopy,          // the running copy was brought forward
        LibrariesMissing,    // a card library or one of its procedures is missing
        EnvironmentRefused,  // the machine is not set up for the suite
        OptionsMissing,      // the option key disappeared before the window was made
        LoginCancelled,
    };

    // login: shows the start-up login and returns true on OK; the default
    // shows TFormStartup.
    explicit TokendeskEntry(std::function<bool()> login = {});
    ~TokendeskEntry();
    TokendeskEntry(const TokendeskEntry&) = delete;
    TokendeskEntry& operator=(const TokendeskEntry&) = delete;

    Outcome Start();
    TFormStavoMain* MainWindow() const { return m_window.get(); }

private:
    void End();
    std::function<bool()> m_login;
    std::unique_ptr<platform::NamedMutex> m_mutex;
    std::unique_ptr<platform::SingleInstance> m_instance;
    std::unique_ptr<TFormStavoMain> m_window;
    bool m_librariesLoaded = false;
};

}  // namespace kav
