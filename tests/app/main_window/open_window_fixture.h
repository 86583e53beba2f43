#pragma once
// A main window over a new database of its own, shown and open, with the
// simulated QDV and a recording UI service: the base of the tests that drive
// the window's commands.

#include "app/ui/main_window/main_window.h"
#include "core/ui/kav_ui.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QString>
#include <functional>
#include <memory>

namespace kav::test {

// Processes events until done() or the time is up; returns done().
bool WaitUntil(const std::function<bool()>& done, int ms = 20000);

class OpenWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a new, never-issued user with command 201, with a standard
    // area 1 when asked.
    void AddUser(const QString& name, const QString& serial = QString(), bool withStdArea = false);
    // Marks the user's rows as issued (key status 1), as a card issue leaves them.
    void MarkIssued(const QString& name);
    // A statement on a connection of its own, and the first value of a query.
    void Exec(const QString& sql, const QString& userName = QString());
    int64_t Value(const QString& sql, const QString& userName = QString());
    // Searches all users and selects the row of `name` (-1 when not listed).
    int SearchAndSelect(const QString& name);
    QStringList ListedNames() const;

    // The initial settings' choice of the Windows-password format "40" (a
    // derived fixture sets it before SetUp).
    bool winPass40 = false;
    TempWorld world;
    ScopedEnv runtime{"XDG_RUNTIME_DIR", world.Path()};
    ScopedRecordingUi ui;
    std::unique_ptr<TFormStavoMain> window;
};

}  // namespace kav::test
