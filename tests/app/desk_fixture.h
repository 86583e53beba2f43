#pragma once
// tokendesk's state without its window: a new issue database on the simulated
// QDV, the card libraries bound, a blank card in the reader and the recording
// UI service, each test in its own temporary world.
#include "core/state/kav_clock.h"
#include "core/state/kav_global.h"
#include "core/ui/kav_ui.h"
#include "tests/card/card_sim_fixture.h"
#include "tests/support/qstring_print.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <QString>
#include <QStringList>
#include <array>
#include <ostream>


namespace kav::test {

// The B administrator of the start-up login, logged in on the simulated QDV
// (which makes the card keys for him).
void LogInTestAdmin();
// Registers a user (command 201) with standard area 1 ("Office", which must be
// registered) and a logon area in the database only, bound to the serial when
// it is given.
void RegisterOfficeUser(const QString& name, const QString& serial = QString(), const QString& group = QString());
// The current rows of a new user (command 201) that registers the areas
// ticked, bound to the serial when it is given: standard area 1 as "Office"
// (with a personal key when asked) and the logon area filled in the user's
// group. The caller fills its other areas, then WriteNewUser.
void StartNewUser(const QString& name, const QString& serial, const std::array<bool, kAreaCount>& areas,
                  bool personalKey, const QString& group);
// Writes the rows StartNewUser began, in the database only, and clears them.
void WriteNewUser();

class DeskTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void AddUser(const QString& name, const QString& serial = QString(), const QString& group = QString())
    {
        RegisterOfficeUser(name, serial, group);
    }
    // Puts a new blank (or fingerprint-sensor) card into the reader; its serial.
    QString NewCard(bool fingerprint = false);
    // Procedure names of the card journal since the last ClearJournal.
    QStringList JournalProcedures() const;
    void ClearJournal();

    ScopedClock m_clock{QDateTime(QDate(2030, 6, 1), QTime(9, 0))};
    TempWorld m_world;
    ScopedEnv m_runtime{"XDG_RUNTIME_DIR", m_world.Path()};
    ScopedRecordingUi m_ui;
    TestCardProgress m_progress;
    int m_resultDialogs = 0;  // result dialogs the driver asked for
    QString m_serial;  // serial of the card in the reader
};

}  // namespace kav::test
